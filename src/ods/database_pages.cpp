#include "ods/database_pages.h"

CDatabasePages::CDatabasePages() = default;
CDatabasePages::~CDatabasePages() = default;
void CDatabasePages::CloseFiles() {}
