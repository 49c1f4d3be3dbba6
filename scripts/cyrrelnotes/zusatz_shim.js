// Loaded after shim.js: the display objects "mini" and "status" collect what the device
// script shows into __anz, which the host fetches as page messages.
var __anz = [];

(function () {
    var frueher = patcher.getnamed;
    patcher.getnamed = function (name) {
        if (name !== "mini" && name !== "status") return frueher.call(patcher, name);
        return {
            valid: true,
            getvalueof: function () { return undefined; },
            message: function () {
                var a = [name];
                for (var i = 0; i < arguments.length; i++) a.push(arguments[i]);
                __anz.push(a);
                if (__anz.length > 600) __anz.splice(0, 300);
            }
        };
    };
})();

// ASCII only: the page bridge loses other characters, so they travel as \u escapes.
function __anzHole() {
    var t = JSON.stringify(__anz).replace(/[\u007f-\uffff]/g, function (c) {
        return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
    });
    __anz = [];
    return t;
}
