// MIDI and stored-text helpers of the devices that take played notes and keep user data.

// Reads MIDI input one byte at a time, with running status; hands each complete channel
// message to nachricht(status, data) (data: one or two bytes). Real-time and system bytes
// end here: the MIDI out of a device takes whole three-byte messages only.
function VyxMidiLeser(nachricht) {
    this.nachricht = nachricht;
    this.lauf = 0;
    this.daten = [];
    this.brauch = 0;
    this.sysex = false;
}

VyxMidiLeser.prototype.byte = function (x) {
    if (!(x >= 0 && x <= 255) || x % 1 !== 0 || x >= 0xF8) return;
    if (x >= 0x80) {
        this.sysex = x === 0xF0;
        this.lauf = x >= 0xF0 ? 0 : x;
        this.daten = [];
        this.brauch = (x & 0xF0) === 0xC0 || (x & 0xF0) === 0xD0 ? 1 : 2;
        return;
    }
    if (this.sysex || this.lauf === 0) return;
    this.daten.push(x);
    if (this.daten.length < this.brauch) return;
    var d = this.daten;
    this.daten = [];
    this.nachricht(this.lauf, d);
};

// One MIDI message on outlet 0, a byte a call.
function vyxMidi3(a, b, c) {
    outlet(0, a);
    outlet(0, b);
    outlet(0, c);
}

// The stored text of a store object's pieces: "set", "-" and empty pieces dropped.
function vyxTeileText(teile) {
    return (Array.isArray(teile) ? teile : [teile]).filter(function (x) {
        return x !== "set" && x !== "-" && x !== "" && x !== undefined && x !== null;
    }).map(String).join("");
}

// Writes a text to a store object in pieces of 3000 characters.
function vyxTeileSchreiben(objekt, text) {
    var teile = ["set"];
    for (var i = 0; i < text.length; i += 3000) teile.push(text.substr(i, 3000));
    objekt.message.apply(objekt, teile);
}
