// A small device in the manner of the Max scripts: a clock task that sends bus words, a
// one-shot note, a parameter handler and an identity drawn from the seeded generator.
autowatch = 1;
outlets = 2;

var protokoll = [];
var schritt = 0;
var ich = Math.floor(Math.random() * 1e9) ^ (Date.now() & 0xFFFF);

var takt = new Task(function () {
    schritt++;
    protokoll.push("takt" + schritt + "@" + __now);
    outlet(1, "puls", ich, schritt, Date.now());
}, this);
takt.interval = 250;

function p(id, v) {
    protokoll.push("p:" + id + "=" + v);
}

function start() {
    takt.repeat(2);
    var note = new Task(function () {
        protokoll.push("note@" + __now);
        outlet(0, 144);
        outlet(0, 60);
        outlet(0, 100);
    });
    note.schedule(100);
}

function stopp() {
    takt.cancel();
}
