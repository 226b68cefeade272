#include "catalog/catalog.h"

CCatalog::CCatalog() = default;
CCatalog::~CCatalog() = default;

int CCatalog::OpenAllSystemTables(const char16_t*, const char16_t*) { return -3; }
void CCatalog::CloseSystemTables() {}
