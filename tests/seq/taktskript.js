// A tiny device script for the sequencer frame's tests: the same beat notes as the C++
// test motor (note-on on every beat of the clock, note-off half a beat later), made by
// the script through outlet 0 one byte at a time.
var gehalten = 0;

function nachricht(name, a) {
    if (name !== "__pos")
        return;
    var t = Number(a);
    if (t % 96 !== 0)
        return;
    if ((t / 96) % 2 === 0) {
        gehalten = 60 + Math.floor(t / 192) % 12;
        outlet(0, 144); outlet(0, gehalten); outlet(0, 100);
    } else if (gehalten) {
        outlet(0, 128); outlet(0, gehalten); outlet(0, 0);
    }
}
