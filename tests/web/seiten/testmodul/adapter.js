// Adapter of the test module: a strip of two knobs drawn through MXG.devInst, the
// way device drawings share one interface.
(function () {
  var IDS = ['cutoff', 'reso'];
  var BEREICH = { cutoff: [20, 20000], reso: [0, 1] };
  function norm(id, v) { var b = BEREICH[id]; return (v - b[0]) / (b[1] - b[0]); }
  function roh(id, n) { var b = BEREICH[id]; return b[0] + n * (b[1] - b[0]); }
  var DEV = {
    hit: function (x, y) {
      for (var i = 0; i < IDS.length; i++) {
        var cx = 80 + i * 140, cy = 70;
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 40 * 40) return { id: IDS[i], kind: 'drag' };
      }
      return null;
    },
    dragStart: function () {},
    drag: function (id, dx, dy, fein, S) { S[id] = Math.max(0, Math.min(1, S[id] - dy / (fein ? 1000 : 200))); },
    release: function () {},
    step: function (id, d, S) { S[id] = Math.max(0, Math.min(1, S[id] + d * 0.05)); },
    reset: function (id, S) { S[id] = 0.5; },
    drawStatic: function (ctx, S, UI) {
      ctx.fillStyle = '#1c140e';
      ctx.fillRect(0, 0, 320, 160);
      IDS.forEach(function (id, i) {
        window.VYX_REGLER.knopf(ctx, 80 + i * 140, 70, 34, S[id], id, i ? '#a1f400' : '#ff21b6', UI.hover === id);
      });
    },
    drawLive: function (ctx, S, UI, RT) {
      ctx.fillStyle = '#00dffd';
      ctx.fillRect(300, 150 - 120 * RT.pegel, 10, 120 * RT.pegel);
    },
  };
  window.MXG.register('testmodul', {
    skripte: [],
    anlegen: function (api) {
      return window.MXG.devInst(api, {
        DEV: DEV, W: 320, H: 160, S: {}, ids: IDS,
        zuS: function (id, v) { return [id, norm(id, v)]; },
        ausS: function (k, v) { return [k, roh(k, v)]; },
      });
    },
  });
})();
