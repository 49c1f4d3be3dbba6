// The chooser of a pole's target: the parameters of the instrument after the circle
// sequencer, as the script found them in the chain, in pages of columns over the side of the
// picture. A click on a name chooses it, the arrows or the wheel turn the pages, CLOSE or a
// click beside the list leaves it; NONE leaves the pole without a target.
(function () {
  const SPALTEN = 4, ZEILEN = 14, PRO_SEITE = SPALTEN * ZEILEN;

  // box {x, y, w, h}: where the chooser lies in the picture.
  function zielwahl(box) {
    let pol = -1, namen = [], seite = 0, titel = '', gewaehlt = '';
    const spaltenBreite = box.w / SPALTEN;
    const seiten = () => Math.max(1, Math.ceil(namen.length / PRO_SEITE));
    const eintrag = (i) => {
      const j = i - seite * PRO_SEITE;
      if (j < 0 || j >= PRO_SEITE) return null;
      return { x: box.x + Math.floor(j / ZEILEN) * spaltenBreite, y: box.y + 34 + (j % ZEILEN) * 21, w: spaltenBreite - 6, h: 19 };
    };
    const zu = { x: box.x + box.w - 76, y: box.y + 4, w: 72, h: 22 };
    const zurueck = { x: box.x + box.w - 172, y: box.y + 4, w: 40, h: 22 };
    const vor = { x: box.x + box.w - 124, y: box.y + 4, w: 40, h: 22 };
    const keiner = { x: box.x + box.w - 290, y: box.y + 4, w: 60, h: 22 };
    const in_ = (q, x, y) => q && x >= q.x && x <= q.x + q.w && y >= q.y && y <= q.y + q.h;
    const blaettern = (d) => { seite = Math.max(0, Math.min(seiten() - 1, seite + d)); };

    return {
      offen: () => pol >= 0,
      pol: () => pol,
      // Opens it for pole k over the names, on the page that holds the current target.
      oeffne(k, liste, aktuell, text) {
        pol = k; namen = liste.slice(); gewaehlt = aktuell || ''; titel = text || '';
        const i = namen.indexOf(gewaehlt);
        seite = i >= 0 ? Math.floor(i / PRO_SEITE) : 0;
      },
      schliesse() { pol = -1; },
      keiner: () => keiner,
      eintrag: (name) => { const i = namen.indexOf(name); return i >= 0 ? (seite = Math.floor(i / PRO_SEITE), eintrag(i)) : null; },
      zeichne(c, F, farbe) {
        if (pol < 0) return;
        c.fillStyle = F.grund; c.fillRect(box.x - 6, box.y - 4, box.w + 12, box.h + 8);
        c.strokeStyle = farbe; c.strokeRect(box.x - 5.5, box.y - 3.5, box.w + 11, box.h + 7);
        c.textAlign = 'left'; c.textBaseline = 'middle'; c.font = "400 13px 'Special Elite', monospace";
        c.fillStyle = farbe; c.fillText('POLE ' + (pol + 1) + ' TARGET' + (titel ? '  \u00b7  ' + titel : ''), box.x, box.y + 15);
        c.font = "400 11px 'Special Elite', monospace";
        [[zurueck, '\u2039'], [vor, '\u203a'], [zu, 'CLOSE']].forEach(([q, t]) => {
          c.fillStyle = F.gedaempft; c.fillRect(q.x, q.y, q.w, q.h);
          c.fillStyle = F.text; c.textAlign = 'center'; c.fillText(t, q.x + q.w / 2, q.y + q.h / 2);
        });
        c.textAlign = 'left';
        c.fillStyle = gewaehlt ? F.gedaempft : farbe; c.globalAlpha = gewaehlt ? 1 : 0.5; c.fillRect(keiner.x, keiner.y, keiner.w, keiner.h); c.globalAlpha = 1;
        c.fillStyle = F.text; c.textAlign = 'center'; c.fillText('NONE', keiner.x + keiner.w / 2, keiner.y + keiner.h / 2); c.textAlign = 'left';
        c.fillStyle = F.leise; c.fillText((seite + 1) + '/' + seiten(), zurueck.x - 44, box.y + 15);
        if (!namen.length) { c.fillStyle = F.leise; c.fillText('No instrument after the sequencer: its poles send controllers or bend.', box.x, box.y + 50); return; }
        for (let i = seite * PRO_SEITE; i < Math.min(namen.length, (seite + 1) * PRO_SEITE); i++) {
          const q = eintrag(i), an = namen[i] === gewaehlt;
          c.fillStyle = an ? farbe : F.gedaempft; c.globalAlpha = an ? 0.5 : 1; c.fillRect(q.x, q.y, q.w, q.h); c.globalAlpha = 1;
          c.fillStyle = F.text;
          let t = namen[i];
          while (t.length > 3 && c.measureText(t).width > q.w - 8) t = t.slice(0, -2);
          c.fillText(t === namen[i] ? t : t + '\u2026', q.x + 4, q.y + q.h / 2);
        }
      },
      // A press: {name} when one is chosen ({keiner} for none), true when the chooser took it, false outside it.
      druck(x, y) {
        if (pol < 0) return false;
        if (in_(zu, x, y)) { pol = -1; return true; }
        if (in_(keiner, x, y)) { pol = -1; return { keiner: true }; }
        if (in_(zurueck, x, y)) { blaettern(-1); return true; }
        if (in_(vor, x, y)) { blaettern(1); return true; }
        for (let i = seite * PRO_SEITE; i < Math.min(namen.length, (seite + 1) * PRO_SEITE); i++)
          if (in_(eintrag(i), x, y)) { const name = namen[i]; pol = -1; return { name }; }
        if (x < box.x - 6 || x > box.x + box.w + 6 || y < box.y - 4 || y > box.y + box.h + 4) { pol = -1; return false; }
        return true;
      },
      rad(d) { if (pol >= 0) blaettern(d > 0 ? 1 : -1); },
    };
  }

  window.VandrilZielwahl = { zielwahl };
})();
