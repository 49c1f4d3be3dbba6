// A drawable step wall for the sequencer pages: rows of lanes (ZQ7.bahn) under one title.
(function () {
  window.ZQ7Wand = {
    bau: function (o) {
      var B = window.ZQ7, el = B.el('div', 'zq-wand');
      if (o.titel) el.appendChild(B.el('div', 'zq-wand-titel', o.titel));
      var bahnen = (o.bahnen || []).map(function (b) { var l = B.bahn(b); el.appendChild(l.el); return l; });
      return { el: el, bahnen: bahnen };
    },
  };
})();
