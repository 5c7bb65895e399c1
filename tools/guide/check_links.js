// mutool run check_links.js GUIDE.pdf ENTRIES
// ENTRIES: one contents line a line, "number<TAB>title<TAB>page". Prints a
// line starting "FAIL" for each contents line without a bookmark to its page
// or without a link on its number to its page, and at the end
// "bookmarks: B, links: L, contents links: C". Sections are matched by their numbers ("2.3."):
// mutool's text functions do not pass Cyrillic through unchanged.
var doc = new Document(scriptArgs[0]);
var entries = read(scriptArgs[1]).split("\n").filter(function (l) { return l.length > 0; });

function pageOf(uri) {
  var m = /#page=(\d+)/.exec(uri || "");
  return m ? Number(m[1]) : 0;
}

var outline = {};
var bookmarks = 0;
function walk(items, depth) {
  for (var i = 0; i < items.length; i++) {
    bookmarks++;
    var number = items[i].title.split(" ")[0];
    outline[number] = { page: pageOf(items[i].uri), depth: depth };
    if (items[i].down) walk(items[i].down, depth + 1);
  }
}
walk(doc.loadOutline() || [], 1);

var first = 0;
for (var e = 0; e < entries.length; e++) {
  var p = Number(entries[e].split("\t")[2]);
  if (first === 0 || p < first) first = p;
}
var links = 0;
for (var e = 0; e < entries.length; e++) {
  var f = entries[e].split("\t");
  var number = f[0], page = Number(f[2]);
  var b = outline[number];
  if (!b) print("FAIL no bookmark for section " + number);
  else if (b.page !== page) print("FAIL bookmark " + number + " leads to page " + b.page + ", not " + page);
  else if (b.depth !== number.split(".").length - 1) print("FAIL bookmark " + number + " at depth " + b.depth);
  // The contents pages come before the first page they name.
  var found = false;
  for (var i = 1; i < first - 1 && !found; i++) {
    var pg = doc.loadPage(i);
    var hits = pg.search(number + " ");
    var ls = pg.getLinks();
    for (var h = 0; h < hits.length && !found; h++) {
      var q = hits[h][0];
      var x = (q[0] + q[2]) / 2, y = (q[1] + q[5]) / 2;
      for (var k = 0; k < ls.length; k++) {
        var r = ls[k].bounds;
        if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3] && pageOf(ls[k].uri) === page) {
          found = true;
          break;
        }
      }
    }
  }
  if (found) links++;
  else print("FAIL no link from contents line " + number + " to page " + page);
}
// Every section has its contents line, each line one link.
var all = 0;
for (var i = 1; i < first - 1; i++) all += doc.loadPage(i).getLinks().length;
print("bookmarks: " + bookmarks + ", links: " + links + ", contents links: " + all);
