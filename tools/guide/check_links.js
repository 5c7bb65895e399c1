// mutool run check_links.js GUIDE.pdf ENTRIES
// ENTRIES: one contents line a line, "number<TAB>title<TAB>page". Prints a
// line starting "FAIL" for each contents line without a bookmark to its page
// or without a link on its text to its page, and "links: N" at the end.
var doc = new Document(scriptArgs[0]);
var entries = read(scriptArgs[1]).split("\n").filter(function (l) { return l.length > 0; });

var outline = {};
var bookmarks = 0;
function walk(items, depth) {
  for (var i = 0; i < items.length; i++) {
    bookmarks++;
    outline[items[i].title] = { page: doc.resolveLink(items[i].uri) + 1, depth: depth };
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
  var number = f[0], title = f[1], page = Number(f[2]);
  var b = outline[number + " " + title];
  if (!b) print("FAIL no bookmark '" + number + " " + title + "'");
  else if (b.page !== page) print("FAIL bookmark '" + number + " " + title + "' leads to page " + b.page + ", not " + page);
  else if (b.depth !== number.split(".").length - 1) print("FAIL bookmark '" + number + "' at depth " + b.depth);
  // The contents pages come before the first page they name.
  var found = false;
  for (var i = 1; i < first - 1 && !found; i++) {
    var pg = doc.loadPage(i);
    var hits = pg.search(number + " " + title.split(" ")[0]);
    var ls = pg.getLinks();
    for (var h = 0; h < hits.length && !found; h++) {
      var q = hits[h][0];
      var x = (q[0] + q[2]) / 2, y = (q[1] + q[5]) / 2;
      for (var k = 0; k < ls.length; k++) {
        var r = ls[k].getBounds();
        if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3] && doc.resolveLink(ls[k]) + 1 === page) {
          found = true;
          break;
        }
      }
    }
  }
  if (found) links++;
  else print("FAIL no link from '" + number + " " + title + "' to page " + page);
}
print("bookmarks: " + bookmarks + ", links: " + links);
