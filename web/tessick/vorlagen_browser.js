// The older song browser: the ready-made songs of vorlagen.js by group; reports the song.
window.TESSICK_VORLAGEN_BROWSER = function (wurzel, bei) {
  var gruppe = null;
  wurzel.className = 'tk-vorlagen';
  (window.TESSICK_VORLAGEN || []).forEach(function (s) {
    if (s.g !== gruppe) {
      gruppe = s.g;
      var g = document.createElement('div'); g.className = 'tk-vorlagen-gruppe'; g.textContent = gruppe; wurzel.appendChild(g);
    }
    var z = document.createElement('div');
    z.className = 'tk-vorlagen-song'; z.textContent = s.n; z.title = s.c;
    z.addEventListener('click', function () { if (bei) bei(s); });
    wurzel.appendChild(z);
  });
};
