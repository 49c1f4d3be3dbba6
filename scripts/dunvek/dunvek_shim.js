// The dunvek shim, loaded after the figure script: the Max objects it looks for do not
// exist here. Parameter writes become an echo list for the host, display messages a page
// list; the factory presets come from __PRESETS.
var __BILD = [];
var __ECHO = [];
var __PNAMEN = {};
var __DATEIEN = {};
KONFIG.params.forEach(function (id) { __PNAMEN[id] = 1; });

this.patcher = {
    filepath: "",
    getnamed: function () { return {valid: false}; }
};
var patcher = this.patcher;

function Dict(name) {
    if (name !== "presets") throw new Error("unbekanntes Dict " + name);
    this.stringify = function () { return JSON.stringify(__PRESETS); };
    this.get = function (k) { return __PRESETS[k]; };
}

function sag(name, verb, v) {
    if (name === "bild") {
        if (__BILD.length < 6000) __BILD.push(Array.prototype.slice.call(arguments, 1));
        return;
    }
    if ((verb === "float" || verb === "int") && __PNAMEN[name]) {
        if (__ECHO.length < 6000) __ECHO.push([name, Number(v)]);
        p(name, v);
    }
}

function __bildHole() {
    var t = JSON.stringify(__BILD);
    __BILD = [];
    return t;
}

function __echoHole() {
    var t = JSON.stringify(__ECHO);
    __ECHO = [];
    return t;
}

function __startwerte() {
    KONFIG.params.forEach(function (id) { p(id, KONFIG.std[id]); });
}
