/*
 * Builds the HTML report as one string. RenderHtml writes the heading, quality and size lines and
 * the table of figures, then a script that draws the page map in the browser. For that script
 * MapData packs each group from Groups into page runs and one character per page, while DamageData
 * and DamageTexts let it name a page's damage. The packing, the order of kTypeColours and the
 * script's own array N depend on one another and have to change together. Names go through Utf8
 * first, then through Escaped for markup or Script for the script block. The model is only read,
 * so Finish has to run before.
 */
#include "report/report_html.h"

#include <map>
#include <vector>

#include "platform/codepage.h"
#include "report/report_json.h"
#include "report/report_text.h"

namespace report {
namespace {

// Cell colours by page type (index) and for damage; the last entry is for types no
// version writes.
const char* const kTypeColours[] = {"#dddddd", "#7f7f7f", "#7f7f7f", "#7f7f7f", "#8e6cc9",
                                    "#2f6fb5", "#2ca25f", "#66c2a4", "#e69f00", "#7f7f7f",
                                    "#7f7f7f", "#8e6cc9", "#f0c050", "#bcbd22", "#8e6cc9", "#bcbd22"};
// Index of the last entry both here and in the script's array N. MapData folds every type from 15
// up into it, so kMissingPage (0xFF) is drawn as "other".
constexpr uint8_t kOtherType = 15;
const char kDamageColour[] = "#d62728";

// The page declares its charset as utf-8 while the model keeps names and paths as narrow text, so
// they are converted here before any escaping.
std::string Utf8(const std::string& narrow) { return platform::ToUtf8(platform::FromNarrow(narrow)); }

// Covers element text and quoted attributes alike. It goes over the input once, so an ampersand it
// has written is not escaped again; bytes of multi-byte UTF-8 characters match no case and pass
// unchanged.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JavaScript string literal that cannot end the script element it stands in.
std::string Script(const std::string& utf8) { return JsonString(utf8); }

// One titled block of the map. The page numbers are ascending, because Groups walks the cells in
// order, and MapData needs that to find runs.
struct Group {
  std::string name;
  std::vector<uint32_t> pages;
};

// The groups of the map: each relation's pages, then the database's own pages, the free
// pages and pages without a known owner.
std::vector<Group> Groups(const Model& model) {
  std::map<uint32_t, Group> byOwner;
  Group database{"database pages (header, inventories, generators)", {}};
  Group free{"free pages", {}};
  Group unknown{"pages of no known relation", {}};
  const std::vector<PageCell>& pages = model.Pages();
  for (uint32_t i = 0; i < pages.size(); ++i) {
    const PageCell& cell = pages[i];
    if (cell.owner != kNoOwner) {
      Group& group = byOwner[cell.owner];
      // The name is built at a relation's first page only: it ends in the relation number, so it
      // cannot be empty afterwards, even for a relation without a known name.
      if (group.name.empty()) {
        const std::string name = PlainName(model.RelationName(cell.owner));
        group.name = (name.empty() ? std::string("relation") : Utf8(name)) + " (relation " + std::to_string(cell.owner) + ")";
      }
      group.pages.push_back(i);
    } else if (cell.damage == Damage::kNone && cell.type == 0) {
      // Type 0 is also the default of PageCell, so a cell that exists only because the model grew
      // past it is counted here too.
      free.pages.push_back(i);
    } else if (cell.damage == Damage::kNone && (cell.type == 1 || cell.type == 2 || cell.type == 3 ||
                                                cell.type == 9 || cell.type == 10)) {
      database.pages.push_back(i);
    } else {
      // Damaged pages without an owner land here whatever their type, as the two branches above
      // demand Damage::kNone.
      unknown.pages.push_back(i);
    }
  }
  // The user tables first, then the system relations.
  std::vector<Group> groups;
  // An owner without an entry in Tables() counts as a user relation. Each group matches exactly
  // one of the two passes, so it is moved out once; within a pass the map keeps them in order of
  // relation number.
  for (const bool system : {false, true}) {
    for (auto& [owner, group] : byOwner) {
      const auto table = model.Tables().find(owner);
      if ((table != model.Tables().end() && table->second.system) == system) groups.push_back(std::move(group));
    }
  }
  for (Group* g : {&database, &unknown, &free})
    if (!g->pages.empty()) groups.push_back(std::move(*g));
  return groups;
}

// One object per group. Data pages 3, 4, 5 and 9, with 5 damaged, give r:[3,3,9,1,] and c:"::;:".
// The characters follow the order of the pages in the runs, which is how the script gets from a
// cell back to its page number.
std::string MapData(const Model& model) {
  const std::vector<PageCell>& cells = model.Pages();
  std::string out = "[";
  for (const Group& group : Groups(model)) {
    out += "{n:" + Script(group.name) + ",r:[";
    // Runs of consecutive page numbers: first, count.
    for (size_t i = 0; i < group.pages.size();) {
      size_t end = i + 1;
      while (end < group.pages.size() && group.pages[end] == group.pages[end - 1] + 1) ++end;
      out += std::to_string(group.pages[i]) + "," + std::to_string(end - i) + ",";
      i = end;
    }
    out += "],c:\"";
    for (const uint32_t page : group.pages) {
      const PageCell& cell = cells[page];
      const uint8_t type = cell.type < kOtherType ? cell.type : kOtherType;
      // Type times two, plus one for damage: a sound data page (5) is '0' + 10, a colon. The
      // highest value is 31, giving 'O', so quotes, backslashes and slashes cannot occur and the
      // string needs no escaping.
      out += static_cast<char>('0' + type * 2 + (cell.damage != Damage::kNone ? 1 : 0));
    }
    out += "\"},\n";
  }
  return out + "]";
}

// The texts of the damage kinds, by their number, and the damaged pages' kinds.
std::string DamageTexts() {
  // The position in the array is the number of the Damage value, so kDamageKinds has to follow the
  // last enumerator. The trailing comma adds no element in JavaScript.
  std::string out = "[";
  for (int i = 0; i < kDamageKinds; ++i) out += Script(DamageText(static_cast<Damage>(i))) + ",";
  return out + "]";
}

// Maps page number to damage number; the script looks up E[D[p]] for the hover text.
std::string DamageData(const Model& model) {
  std::string out = "{";
  for (const DamagedPage& p : model.DamagedPages()) out += std::to_string(p.page) + ":" + std::to_string(static_cast<int>(p.what)) + ",";
  return out + "}";
}

std::string TableHtml(const Model& model) {
  std::string out =
      "<table><tr><th>Table</th><th>Rows</th><th>Damaged</th><th>Lost (est.)</th><th>Data pages read</th>"
      "<th>Unreadable</th><th>Versions not taken</th><th>Blobs incomplete</th><th>Definition</th></tr>\n";
  // The estimate rests on the rows per page read. With unreadable pages and none read there is no
  // such rate, so the cell says "unknown" instead of a number.
  for (const TableFigures* t : model.UserTables()) {
    out += std::string("<tr") + (t->Lost() ? " class=\"lost\"" : "") + "><td>" + Escaped(Utf8(PlainName(t->name))) +
           "</td><td>" + Thousands(t->rowsRecovered) + "</td><td>" + Thousands(t->rowsDamaged) + "</td><td>" +
           (t->pagesUnreadable != 0 && t->pagesRead == 0 ? "unknown" : Thousands(t->rowsLostEstimate)) + "</td><td>" +
           Thousands(t->pagesRead) + "</td><td>" + Thousands(t->pagesUnreadable) + "</td><td>" +
           Thousands(t->versionsNotTaken) + "</td><td>" + Thousands(t->blobsIncomplete) + "</td><td>" +
           DefinitionText(t->definition) + "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string Legend() {
  const struct {
    uint8_t type;
    const char* label;
  } kEntries[] = {{5, "data"}, {4, "pointer"}, {6, "index root"}, {7, "index"}, {8, "blob"},
                  {12, "blob records"}, {1, "header, inventory, generator"}, {0, "free"}, {kOtherType, "other"}};
  std::string out = "<p class=\"legend\">";
  // Type 1 stands for all the types that share its grey (2, 3, 9 and 10), so one swatch covers
  // them.
  for (const auto& e : kEntries)
    out += std::string("<span><i style=\"background:") + kTypeColours[e.type] + "\"></i>" + e.label + "</span> ";
  return out + "<span><i style=\"background:" + kDamageColour + "\"></i>damaged</span></p>\n";
}

}  // namespace

std::string RenderHtml(const Model& model) {
  const DatabaseFigures& d = model.database;
  std::string colours = "[";
  for (const char* c : kTypeColours) colours += std::string("\"") + c + "\",";
  colours += "]";
  std::string out;
  out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Recovery report</title>\n<style>\n"
         "body{font-family:sans-serif;margin:1em;color:#222}\n"
         "table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;padding:2px 6px;text-align:right}\n"
         "td:first-child,th:first-child{text-align:left}tr.lost td{background:#fbe3e3}\n"
         ".legend span{margin-right:1em}.legend i{display:inline-block;width:10px;height:10px;margin-right:3px}\n"
         "#map>div{display:inline-block;vertical-align:top;margin:0 1.5em 0.8em 0}\n"
         "h3{font-size:85%;font-weight:normal;margin:0 0 0.2em}canvas{display:block}\n"
         "</style></head><body>\n";
  out += "<h1>Recovery report</h1>\n<p>" + Escaped(Utf8(d.path)) + "</p>\n";
  out += "<p>Quality " + std::to_string(model.Quality()) + ": " + Escaped(QualityText(model.Quality())) + "<br>" +
         Escaped(model.LossSummary()) + "<br>File " + Thousands(d.fileSize) + " bytes, " + Thousands(d.filePages) +
         " pages of " + std::to_string(d.pageSize) + " bytes";
  // An implied page count of 0 means unknown, so the sentence appears only when the inventory was
  // read.
  if (d.inventoryRead)
    out += "; the page inventory has " + Thousands(d.impliedPages) + " pages in use" + (d.Cut() ? ": the file is cut" : "");
  out += "</p>\n<h2>Tables</h2>\n" + TableHtml(model);
  out += "<h2>Page map</h2>\n" + Legend() + "<div id=\"map\"></div>\n";
  // The constants have to come before the drawing code that uses them, and the script after the
  // map element, which it looks up as soon as it runs.
  out += "<script>\nconst C=" + colours + ",X=\"" + kDamageColour + "\",T=" + Script("") +
         ";\nconst G=" + MapData(model) + ";\nconst D=" + DamageData(model) + ",E=" + DamageTexts() + ";\n";
  // Undoes MapData: v>>1 is the type, v&1 the damage. Cells are 10 pixels wide, 80 to a row, so
  // index 85 is drawn at x 50, y 10. On hover the position becomes an index again and page() walks
  // the runs: with r:[3,3,9,1,] index 3 passes the first run and gives page 9. Names are set
  // through textContent and title, so they are not parsed as markup.
  out += R"JS(const N=["free","header","inventory","transactions","pointer","data","index root","index","blob","generator","scn","blob pointer","blob records","type 13","secondary list","other"];
const S=10,W=80,map=document.getElementById("map");
for(const g of G){
  const n=g.c.length,cols=Math.min(W,n),rows=Math.ceil(n/W);
  const box=document.createElement("div");map.appendChild(box);
  const h=document.createElement("h3");h.textContent=g.n+": "+n+" pages";box.appendChild(h);
  const cv=document.createElement("canvas");cv.width=cols*S;cv.height=rows*S;box.appendChild(cv);
  const x=cv.getContext("2d");
  const page=i=>{for(let k=0;k<g.r.length;k+=2){if(i<g.r[k+1])return g.r[k]+i;i-=g.r[k+1];}return -1;};
  for(let i=0;i<n;i++){const v=g.c.charCodeAt(i)-48;x.fillStyle=(v&1)?X:C[v>>1];x.fillRect((i%W)*S,Math.floor(i/W)*S,S-1,S-1);}
  cv.addEventListener("mousemove",e=>{const r=cv.getBoundingClientRect();const i=Math.floor((e.clientY-r.top)/S)*W+Math.floor((e.clientX-r.left)/S);
    if(i<0||i>=n){cv.title="";return;}const p=page(i),v=g.c.charCodeAt(i)-48;
    cv.title="page "+p+": "+N[v>>1]+", "+g.n+((v&1)?", damaged: "+(E[D[p]]||""):"");});
}
</script>
)JS";
  out += "</body></html>\n";
  return out;
}

}  // namespace report
