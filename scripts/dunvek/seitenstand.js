// The dunvek page state: the figure script's display messages condensed into the fields
// the page shows; fields keep their last value between fetches.
var __L = {kopf: null, figur: null, wurzel: null};
function __anz() {
    var liste = [];
    try { liste = JSON.parse(__bildHole()); } catch (e) { liste = []; }
    liste.forEach(function (m) {
        if (m[0] !== "rt") return;
        switch (m[1]) {
            case "kopf": __L.kopf = [m[2], m[3]]; break;
            case "figur": case "wurzel": __L[m[1]] = m.slice(2); break;
            case "status": case "sel": case "keys": __L[m[1]] = m[2]; break;
            case "undo": __L.undo = [m[2], m[3]]; break;
        }
    });
    // The chosen pattern preset: its number, group and name, and the length of the list.
    var m = typeof LISTE !== "undefined" && typeof pIdx === "number" && pIdx >= 0 ? LISTE[pIdx] : null;
    __L.muster = [m ? pIdx : -1, m ? String(m.g || "") : "", m ? String(m.n || "") : "", typeof LISTE !== "undefined" ? LISTE.length : 0];
    // Its description, "" for none.
    __L.beschreibung = m ? String(m.d || "") : "";
    // ASCII only: the page bridge keeps no other bytes.
    return JSON.stringify(__L).replace(/[\u007f-\uffff]/g, function (z) {
        return "\\u" + ("000" + z.charCodeAt(0).toString(16)).slice(-4);
    });
}
