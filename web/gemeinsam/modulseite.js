// The frame of the modules' own pages: head line with the program chooser and zoom
// steps, the module's picture through its drawing adapter, every parameter in the groups
// the page names, the status poll, and stand-in natives for a plain browser. A page's
// "seite.js" only says how its parameters are grouped; its "adapter.js" draws.
(function () {
  var BREITE = 1280, HOEHE = 800, STUFEN = [75, 100, 125, 150];

  function klemme(v, a, b) { return Math.max(a, Math.min(b, v)); }

  // Parameter value <-> knob position 0..1, with the host's skew (value = min + span x^exp).
  function zuNormal(p, v) {
    var spanne = p.max - p.min;
    if (!(spanne > 0)) return 0;
    return Math.pow(klemme((v - p.min) / spanne, 0, 1), 1 / (p.exp > 0 ? p.exp : 1));
  }
  function zuWert(p, x, ganz) {
    var v = p.min + (p.max - p.min) * Math.pow(klemme(x, 0, 1), p.exp > 0 ? p.exp : 1);
    return ganz ? Math.round(v) : v;
  }
  function zahlText(v) {
    var a = Math.abs(v);
    return a >= 100 ? v.toFixed(0) : a >= 10 ? v.toFixed(1) : v.toFixed(2);
  }
  function wertText(p, v) {
    if (p.auswahl) return p.auswahl[klemme(Math.round(v - p.min), 0, p.auswahl.length - 1)] || '';
    if (p.ganz) return String(Math.round(v)) + (p.einheit ? ' ' + p.einheit : '');
    // Engines keep many percentages as fractions (0..1); the text shows them in percent.
    if (p.einheit === '%' && p.max <= 1 && p.min >= -1) return zahlText(v * 100) + ' %';
    return zahlText(v) + (p.einheit ? ' ' + p.einheit : '');
  }

  // Colours of the pictures in the current theme.
  function farben() {
    var F = window.ZQ7.farben, hell = !!window.__vyxHell;
    return {
      grund: hell ? '#f3ead7' : F.modul, linie: hell ? '#cfc3ab' : F.linie, text: hell ? '#2b2b2e' : F.creme,
      leise: hell ? '#6d6558' : F.leise, pink: F.pink, lime: hell ? '#5d8c00' : F.lime, cyan: hell ? '#008ea3' : F.cyan,
      rot: F.rot, gedaempft: hell ? '#e4d9c2' : F.gedaempft,
    };
  }

  // Stand-in natives over the generated program data, so the page runs in a plain browser.
  // status(t, werte) gives the kernel's status object the module would report;
  // befehl(name, wert), when given, takes the page commands the kernel would.
  function nachbau(daten, status, befehl) {
    var params = daten.params || [], programme = daten.programme || [];
    var werte = params.map(function (p) { return p.start; }), programm = 0, groesse = 100, t0 = Date.now();
    function setze(i, v) {
      var p = params[i];
      if (!p || !isFinite(v)) return;
      v = klemme(+v, p.min, p.max);
      werte[i] = p.ganz ? Math.round(v) : v;
    }
    return {
      vyx_init: function () {
        return {
          dev_taste: '', id: daten.id, name: daten.id.charAt(0).toUpperCase() + daten.id.slice(1), effekt: !daten.instrument,
          params: params.map(function (p, i) { return { id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp, wert: werte[i] }; }),
          presets: programme.map(function (p) { return p.name; }), preset: programm, follow: 1, root: 0,
          groesse: groesse, bus: 0, instrument: !!daten.instrument,
        };
      },
      vyx_poll: function () {
        var t = (Date.now() - t0) / 1000, r = {
          w: werte.slice(), pegel: 0.4 + 0.3 * Math.sin(t * 2), laeuft: false, bpm: 120, ppq: t * 2, preset: programm,
          follow: 1, root: 0, bus: 0, busFolgt: false,
        };
        if (status) r.anz = status(t, werte);
        return r;
      },
      vyx_set: function (i, v) { setze(i, v); return 1; },
      vyx_griff: function () { return 1; },
      vyx_preset: function (i) {
        var pr = programme[i];
        if (!pr) return 1;
        programm = i;
        pr.werte.forEach(function (v, j) { if (v != null) setze(j, v); });
        return 1;
      },
      vyx_size: function (g) { if (g != null) groesse = klemme(g | 0, 50, 200); return groesse; },
      vyx_extra: function (name, wert) { if (befehl) befehl(String(name), String(wert == null ? '' : wert)); return 1; },
      vyx_log: function () { return 1; }, vyx_start: function () { return 0; },
      vyx_look: function () { return 'dark'; },
    };
  }

  // One control of a parameter row, as every page of grouped parameters shows it: a choice
  // of up to four labels as a button row, a longer choice as a menu, every other row as a
  // knob with its label and its value each on a line of its own below it, so neither
  // covers the other. o: {q: {id, min, max, exp, einheit, ganz, auswahl}, label, titel,
  // farbe, wert, standard, text(v) (the shown value; wertText by default), runden(v) (the
  // value a knob sends), sende(v), start(), ende() (around a knob's drag)}.
  // Returns {el, setze(v), beruehrt(), neu()}.
  function zelle(o) {
    var B = window.ZQ7, el = B.el, q = o.q, wert = o.wert;
    var text = o.text || function (v) { return wertText(q, v); };
    var runden = o.runden || function (v) { return v; };
    var e = el('div', 'ms-zelle');
    e.dataset.id = q.id;
    // The number of steps of a whole row, for the page tests.
    if (q.ganz) e.dataset.stufen = String(q.max - q.min + 1);
    e.title = (o.titel || o.label) + (q.einheit ? ' (' + q.einheit + ')' : '');
    var label = el('div', 'ms-label', o.label);
    label.dataset.text = o.label;
    var stufe = function (v) { return klemme(Math.round(v - q.min), 0, q.auswahl.length - 1); };
    if (q.auswahl) {
      var bei = function (n) { wert = q.min + n; o.sende(wert); };
      var w = q.auswahl.length <= 4 ? B.gruppe({ optionen: q.auswahl, klein: true, wert: stufe(wert), bei: bei })
        : B.auswahl({ optionen: q.auswahl, blaettern: true, wert: stufe(wert), bei: bei });
      e.classList.add('wahl');
      e.appendChild(w.el);
      e.appendChild(label);
      return { el: e, setze: function (v) { wert = v; w.setze(stufe(v)); }, beruehrt: function () { return false; } };
    }
    var zeile = el('div', 'ms-wert', text(wert));
    var r = B.regler({
      id: q.id, name: o.label, groesse: 48, farbe: o.farbe, ohneText: true, wert: zuNormal(q, wert), standard: zuNormal(q, o.standard),
      anzeige: function (x) { return text(runden(zuWert(q, x, q.ganz))); },
      start: function () { if (o.start) o.start(); },
      bei: function (x) { var v = runden(zuWert(q, x, q.ganz)); if (v !== wert) { wert = v; o.sende(v); } },
      ende: function () { if (o.ende) o.ende(); },
    });
    e.appendChild(r.el);
    e.appendChild(label);
    e.appendChild(zeile);
    r.el.addEventListener('pointermove', function () { if (r.beruehrt()) zeile.textContent = text(wert); });
    return { el: e, setze: function (v) { wert = v; r.setze(zuNormal(q, v)); zeile.textContent = text(v); }, beruehrt: r.beruehrt, neu: r.neu };
  }

  // Controls whose labels name a numbered part and one of its fields ("Step 3 Degree",
  // "Statement 01 Rule") or, in a long run, one part by name ("Alpha Path"): each part gets
  // a row of its own under one heading ("STEP 03"), its controls labelled by the field alone,
  // so a wall of such controls reads as rows instead of labels running into each other.
  // eintraege: [{label, baue(kurz)}] in page order, baue making the control with the short
  // label. Returns the elements in order: the single controls, then one row per part.
  var KURZ = { Reference: 'Ref' };
  function reihen(eintraege) {
    var teile = {}, reihenfolge = [], einzeln = [];
    function teil(schluessel, titel, feld, e) {
      if (!teile[schluessel]) { teile[schluessel] = { titel: titel, felder: [] }; reihenfolge.push(schluessel); }
      teile[schluessel].felder.push({ feld: feld, e: e });
    }
    var breit = 0;
    eintraege.forEach(function (e) {
      var m = /^(.*[A-Za-z]) (\d{1,3}) (\S.*)$/.exec(e.label);
      if (m) breit = Math.max(breit, m[2].length);
    });
    var erste = eintraege.map(function (e) { return /^(\S+) (\S.*)$/.exec(e.label); });
    eintraege.forEach(function (e, i) {
      var m = /^(.*[A-Za-z]) (\d{1,3}) (\S.*)$/.exec(e.label);
      if (m) { teil(m[1] + ' ' + Number(m[2]), m[1] + ' ' + ('00' + Number(m[2])).slice(-Math.max(2, breit)), m[3], e); return; }
      // A named part: at least six neighbours in a row begin with the same word.
      var w = erste[i] && erste[i][1], lauf = 0;
      for (var k = i; k >= 0 && erste[k] && erste[k][1] === w; k--) lauf++;
      for (var k2 = i + 1; k2 < eintraege.length && erste[k2] && erste[k2][1] === w; k2++) lauf++;
      if (w && lauf >= 6) teil('=' + w, w, erste[i][2], e);
      else einzeln.push(e);
    });
    // A "part" with a single field is a plain control.
    reihenfolge = reihenfolge.filter(function (k) {
      if (teile[k].felder.length > 1) return true;
      einzeln.push(teile[k].felder[0].e);
      return false;
    });
    var aus = einzeln.map(function (e) { return e.baue(e.label); });
    reihenfolge.forEach(function (k) {
      var reihe = window.ZQ7.el('div', 'ms-reihe');
      var kopf = window.ZQ7.el('div', 'ms-reihenkopf', teile[k].titel);
      kopf.dataset.text = teile[k].titel;
      reihe.appendChild(kopf);
      var felder = reihe.appendChild(window.ZQ7.el('div', 'ms-reihenfelder'));
      teile[k].felder.forEach(function (f) {
        var kurz = f.feld.replace(/\b[A-Z][a-z]+\b/g, function (wort) { return KURZ[wort] || wort; });
        felder.appendChild(f.e.baue(kurz));
      });
      aus.push(reihe);
    });
    return aus;
  }

  // Builds the page. o: {gruppen: [{titel, ids: [...]}], restTitel: title of the rows no group names,
  // ohneBild: no picture, bildHoehe, farbe, kurz: {id: label}, ohne(id): row not shown,
  // zeile(seite, extra): a row of the page's own between the picture and the groups,
  // texte: {id: v => shown text}, runden(id, v): the value a knob sends, nachPoll(seite, extra):
  // after every poll, for rows that only apply to some settings; bildBreite: the picture's
  // width when it shares its row; pollMs; programmZusatz(i): a note after program i's name;
  // programmSperre(i): why program i cannot be chosen now ('' when it can)}.
  // A group may name the element it goes into (in: () => element) and a tab (tab: n).
  function starte(getNativeFunction, o) {
    var daten = window.VYX_DATEN || { params: [], programme: [] };
    var N = window.VyxBuehne.verbinde(getNativeFunction, window.VYX_NACHBAU || {});
    var B = window.ZQ7, el = B.el;
    var stand = null, info = [], werte = [], regler = {}, griffe = {}, programm = 0, pegel = 0, laeuft = false, anz = null, grundton = 0;
    var bild = null, programmWahl = null, statusEl = null, pillen = [];
    var pollLaeuft = false, nachProgramm = false, erstesBild = 0, transport = { ppq: 0, bpm: 120, laeuft: false, zeit: 0 };
    // A reply to a poll sent before a row was set carries the row's old value: each set is
    // numbered and such a reply leaves that row alone (the next poll brings it). A choice of
    // program is numbered with the sets: a reply from before it names the program before it.
    var saetze = 0, gesetztBei = {}, programmBei = 0;
    // Page commands by name, numbered with the sets, and the number the status the page
    // holds was asked for at: a status from before a command shows the kernel before it.
    var befehlBei = {}, anzAb = 0;
    var programmTexte = [], sperrUhr = null;
    var idIndex = {};

    var seite = el('div', 'ms-seite bx beize' + (window.__vyxHell ? ' hell' : ''));
    seite.style.width = BREITE + 'px';
    seite.style.height = HOEHE + 'px';
    document.body.appendChild(seite);
    B.skaliere(seite, BREITE, HOEHE);

    function massstab() { return parseFloat(seite.dataset.massstab) || 1; }
    function index(id) { return idIndex[id] != null ? idIndex[id] : -1; }
    function param(i) { return info[i]; }
    function zeige(q, v) { var t = (o.texte || {})[q.id]; return t ? t(v) : wertText(q, v); }
    function gerundet(id, v) { return o.runden ? o.runden(id, v) : v; }

    // A drag is one gesture: grip on the first movement, one set per movement, release at the end.
    function greife(i) { if (!griffe[i]) { griffe[i] = true; N.rufe('vyx_griff', i, 1); } }
    function lasse(i) { if (griffe[i]) { delete griffe[i]; N.rufe('vyx_griff', i, 0); } }
    // A value the picture set itself must not make it re-read: one movement may set several rows.
    function sende(i, v, vomBild) { werte[i] = v; gesetztBei[i] = ++saetze; N.rufe('vyx_set', i, v); if (bild && !vomBild) bild.neuLesen(); }

    function kopf() {
      var k = el('div', 'ms-kopf');
      var titel = el('div', 'titel');
      titel.appendChild(el('span', 'wort', 'VYX'));
      titel.appendChild(document.createTextNode(' '));
      var name = el('span', 'ms-name', stand.name);
      titel.appendChild(name);
      k.appendChild(titel);
      var progs = el('div', 'ms-programme');
      var zurueck = B.knopf({ text: '\u2039', klein: true, quadrat: true, titel: 'Previous program', bei: function () { waehle(programm - 1, -1); } });
      var vor = B.knopf({ text: '\u203a', klein: true, quadrat: true, titel: 'Next program', bei: function () { waehle(programm + 1, 1); } });
      var namen = stand.presets || [];
      var gruppen = namen.map(function (t, i) { var p = (daten.programme || [])[i]; return p ? p.kategorie : ''; });
      programmTexte = namen.map(function (t) { return t || '-'; });
      programmWahl = B.auswahl({ optionen: programmTexte, gruppen: gruppen, wert: programm, bei: function (i) { waehle(i, 0, true); } });
      programmWahl.el.title = 'Program';
      programmWahl.el.classList.add('ms-programm');
      progs.appendChild(zurueck.el); progs.appendChild(programmWahl.el); progs.appendChild(vor.el);
      if (!namen.length) progs.style.display = 'none';
      k.appendChild(progs);
      statusEl = el('div', 'ms-status');
      k.appendChild(statusEl);
      var zoom = el('div', 'ms-zoom');
      STUFEN.forEach(function (n, i) {
        var b = el('button', 'ms-pille', n + '%');
        b.addEventListener('click', function () {
          if (b.disabled) return;
          stand.groesse = n;
          N.rufe('vyx_size', n, BREITE, HOEHE);
          zeigeStufen();
        });
        pillen.push(b);
        zoom.appendChild(b);
        void i;
      });
      k.appendChild(zoom);
      seite.appendChild(k);
      if (window.vyxHellSeite) window.vyxHellSeite(function () { if (bild) bild._dirty = true; zeigeTexte(); }, k);
      window.vyxHellGeaendert = function () {
        zeigeTexte();
        if (bild) bild._dirty = true;
        Object.keys(regler).forEach(function (i) { if (regler[i].neu) regler[i].neu(); });
      };
    }
    function zeigeStufen() {
      var bericht = window.__vyxStufen;
      pillen.forEach(function (b, i) {
        var st = bericht && bericht.stufen ? bericht.stufen[i] : null;
        b.textContent = (st ? st.l : STUFEN[i]) + '%';
        b.classList.toggle('an', st ? !!st.an : STUFEN[i] === stand.groesse);
        b.disabled = st ? !st.ok : false;
      });
    }
    window.vyxStufenNeu = zeigeStufen;

    function zeigeTexte() {
      seite.querySelectorAll('[data-text]').forEach(function (e) {
        e.textContent = window.vyxHellText ? window.vyxHellText(e.dataset.text) : e.dataset.text;
      });
    }
    function textEl(tag, klasse, text) { var e = el(tag, klasse, text); e.dataset.text = text; return e; }

    // One control per parameter, with the row's unit, choice words and label from the data.
    // How row i is shown: unit, whole or not, its labels. Rows without a control (a page's
    // picture edits them) have one too, for their texts.
    function zeilenArt(i) {
      if (info[i].q) return info[i].q;
      var p = param(i), d = (daten.params || [])[i] || {};
      var ganz = !!d.ganz || !!(o.ganz || {})[p.id];
      // A whole row of two steps without labels or unit is a switch: it reads Off and On.
      var schalter = ganz && p.max - p.min === 1 && !d.einheit ? ['Off', 'On'] : null;
      info[i].q = { id: p.id, min: p.min, max: p.max, exp: p.exp, einheit: d.einheit || '', ganz: ganz,
                    auswahl: d.auswahl || (o.auswahl || {})[p.id] || schalter };
      return info[i].q;
    }
    function steuerLabel(i) { var p = param(i), d = (daten.params || [])[i] || {}; return (o.kurz || {})[p.id] || d.label || p.id; }
    function steuerung(i, farbe, kurz) {
      var p = param(i), d = (daten.params || [])[i] || {};
      var q = zeilenArt(i);
      var z = zelle({
        q: q, label: kurz || steuerLabel(i), titel: d.label || p.id, farbe: farbe, wert: werte[i], standard: p.start,
        text: function (v) { return zeige(q, v); }, runden: function (v) { return gerundet(p.id, v); },
        sende: function (v) { sende(i, v); }, start: function () { greife(i); }, ende: function () { lasse(i); },
      });
      regler[i] = z;
      return z.el;
    }

    function gruppen() {
      var flaeche = el('div', 'ms-gruppen');
      var genannt = {};
      var liste = (o.gruppen || []).slice();
      liste.forEach(function (g) { g.ids.forEach(function (id) { genannt[id] = true; }); });
      // Rows the kernel keeps to itself (no host parameter) are left out, as the page says.
      var ohne = o.ohne || function () { return false; };
      var rest = info.filter(function (p) { return !genannt[p.id] && !ohne(p.id); }).map(function (p) { return p.id; });
      if (rest.length) liste.push({ titel: o.restTitel || 'More', ids: rest });
      liste.forEach(function (g, n) {
        var ids = g.ids.filter(function (id) { return index(id) >= 0; });
        if (!ids.length) return;
        var karte = el('div', 'ms-gruppe flaeche');
        karte.appendChild(textEl('div', 'ms-gruppentitel', g.titel));
        var zeile = el('div', 'ms-zeile');
        var farbe = g.farbe || B.spurFarben[n % B.spurFarben.length];
        reihen(ids.map(function (id) {
          return { label: steuerLabel(index(id)), baue: function (kurz) { return steuerung(index(id), farbe, kurz); } };
        })).forEach(function (e) { zeile.appendChild(e); });
        karte.appendChild(zeile);
        if (g.tab != null) karte.dataset.tab = g.tab;
        (g.in ? g.in() : flaeche).appendChild(karte);
      });
      seite.appendChild(flaeche);
      if (!flaeche.childNodes.length) flaeche.style.display = 'none';
    }

    // The list's texts with the page's notes (the list reads them when it opens).
    function programmeNeu() {
      if (!o.programmZusatz) return;
      var anders = false;
      (stand.presets || []).forEach(function (t, i) {
        var neu = (t || '-') + (o.programmZusatz(i) || '');
        if (programmTexte[i] !== neu) { programmTexte[i] = neu; anders = true; }
      });
      if (anders && !sperrUhr) programmWahl.neu();
    }
    // schritt: -1 / +1 from the arrows, which pass over programs that cannot be chosen now;
    // a choice from the list of such a program says why in the name field and changes nothing.
    function waehle(i, schritt, ausListe) {
      var n = (stand.presets || []).length;
      if (!n) return;
      i = ((i % n) + n) % n;
      var sperre = o.programmSperre ? o.programmSperre(i) : '';
      for (var k = 1; sperre && schritt && k < n; k++) {
        i = (((i + schritt) % n) + n) % n;
        sperre = o.programmSperre(i);
      }
      if (sperre) {
        programmWahl.setze(programm);
        if (!ausListe) return;
        programmWahl.el.textContent = sperre;
        clearTimeout(sperrUhr);
        sperrUhr = setTimeout(function () { sperrUhr = null; programmWahl.neu(); }, 1800);
        return;
      }
      clearTimeout(sperrUhr); sperrUhr = null;
      programm = i;
      programmBei = ++saetze;
      programmWahl.setze(i);
      N.rufe('vyx_preset', i).then(function () { poll(true); });
    }

    function zeigeStatus() {
      if (!statusEl) return;
      var t = o.statusText ? o.statusText(anz, extra) : '';
      statusEl.textContent = t;
      statusEl.style.setProperty('--pegel', Math.round(klemme(pegel, 0, 1) * 100) + '%');
    }

    // After a program change a poll already on its way may carry the values from before
    // it, so one more follows.
    function poll(programmGewechselt) {
      if (programmGewechselt) nachProgramm = true;
      if (pollLaeuft) return;
      pollLaeuft = true;
      var abSatz = saetze;
      N.rufe('vyx_poll').then(function (s) {
        if (!s || !s.w) return;
        nachProgramm = false;
        pegel = s.pegel || 0; laeuft = !!s.laeuft; anz = s.anz === undefined ? null : s.anz; anzAb = abSatz; grundton = s.root | 0;
        transport = { ppq: +s.ppq || 0, bpm: +s.bpm > 0 ? +s.bpm : 120, laeuft: laeuft, zeit: performance.now() };
        if (s.preset !== programm && s.preset != null && programmBei <= abSatz) { programm = s.preset; if (!sperrUhr) programmWahl.setze(programm); }
        var anders = false;
        s.w.forEach(function (v, i) {
          if (i >= werte.length || griffe[i] || v === werte[i] || gesetztBei[i] > abSatz) return;
          if (regler[i] && regler[i].beruehrt()) return;
          werte[i] = v; anders = true;
          if (regler[i]) regler[i].setze(v);
        });
        if (anders && bild) bild.neuLesen();
        zeigeStatus();
        programmeNeu();
        if (o.nachPoll) o.nachPoll(seite, extra);
        // What the page last heard, for the page tests.
        window.__vyxAnz = anz;
        window.__vyxPegel = pegel;
        window.__vyxPolls = (window.__vyxPolls || 0) + 1;
      }, function () {}).then(function () {
        pollLaeuft = false;
        if (nachProgramm) poll();
      });
    }

    var extra = {
      spur: 0, slot: 0,
      pegel: function () { return pegel; }, laeuft: function () { return laeuft; },
      anz: function () { return anz; },
      // The host's position (quarter notes), tempo and play state at the last poll, and when it came.
      transport: function () { return transport; },
      root: function () { return grundton; },
      param: function (id) { var i = index(id); return i >= 0 ? werte[i] : undefined; },
      info: function (id) { var i = index(id); return i >= 0 ? zeilenArt(i) : null; },
      wertText: function (id) { var i = index(id); return i >= 0 ? zeige(zeilenArt(i), werte[i]) : ''; },
      farben: farben, massstab: massstab,
      get presets() { return stand ? stand.presets : []; },
      preset: function () { return programm; },
      presetSetzen: function (i) { waehle(i); return Promise.resolve(); },
      // A value the page sets itself (not through a control), kept from older poll replies.
      setze: function (id, v) { var i = index(id); if (i < 0) return; sende(i, v); if (regler[i]) regler[i].setze(v); },
      // A page command for the kernel; the next poll shows what it did.
      befehl: function (name, wert) { befehlBei[name] = ++saetze; return N.rufe('vyx_extra', name, wert == null ? '' : String(wert)); },
      // Whether the status the page holds was asked for after its last command of each name
      // given: one asked for before shows what the kernel held before that command, and a
      // picture that takes its own edits back from the status must not take it.
      frisch: function () {
        for (var k = 0; k < arguments.length; k++) if (befehlBei[arguments[k]] > anzAb) return false;
        return true;
      },
    };

    function bildKarte() {
      var karte = el('div', 'ms-bild flaeche');
      karte.style.height = (o.bildHoehe || 250) + 'px';
      seite.appendChild(karte);
      var breite = o.bildBreite || BREITE - 48;
      window.__mxgBreite = function () { return breite; };
      window.__mxgHoehe = function () { return (o.bildHoehe || 250) + 160; };
      var id = stand.id;
      window.MXG.laden('/' + id + '/adapter.js').then(function () {
        bild = window.editorOriginal(id, karte, function (pid) { return extra.param(pid); }, function (pid, v) {
          var i = index(pid);
          if (i >= 0) { greife(i); sende(i, v, true); if (regler[i]) regler[i].setze(v); }
        }, extra);
        karte.addEventListener('pointerup', function () { Object.keys(griffe).forEach(function (i) { lasse(+i); }); }, true);
        karte.addEventListener('pointercancel', function () { Object.keys(griffe).forEach(function (i) { lasse(+i); }); }, true);
      }, function () { karte.textContent = 'NO PICTURE'; });
    }

    function aufbauen(s) {
      stand = s;
      info = s.params.map(function (p) { return { id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp }; });
      idIndex = {};
      info.forEach(function (p, i) { idIndex[p.id] = i; });
      werte = s.params.map(function (p) { return p.wert; });
      programm = s.preset | 0;
      grundton = s.root | 0;
      kopf();
      if (!o.ohneBild) bildKarte();
      if (o.zeile) o.zeile(seite, extra);
      gruppen();
      zeigeTexte();
      zeigeStufen();
    }
    // The frame and its controls stand at once, from the generated data at the rows' start
    // values; the module's own state then takes their place. On a loaded machine the
    // first answer of the natives can come seconds after the page's scripts.
    function vorab() {
      var p = daten.params || [];
      if (!p.length || !daten.id) return null;
      return {
        id: daten.id, name: daten.id.charAt(0).toUpperCase() + daten.id.slice(1), vorab: true,
        params: p.map(function (q) { return { id: q.id, min: q.min, max: q.max, start: q.start, exp: q.exp, wert: q.start }; }),
        presets: (daten.programme || []).map(function (q) { return q.name; }), preset: 0, root: 0, groesse: 100,
      };
    }
    function gleicherBau(a, b) {
      var gleich = function (x, y) { return x.length === y.length && x.every(function (v, i) { return v === y[i]; }); };
      return gleich(a.params.map(function (p) { return p.id; }), b.params.map(function (p) { return p.id; }))
        && gleich(a.presets || [], b.presets || []);
    }
    function uebernehmen(s) {
      stand = s;
      seite.querySelector('.ms-name').textContent = s.name;
      s.params.forEach(function (p, i) {
        info[i].min = p.min; info[i].max = p.max; info[i].start = p.start; info[i].exp = p.exp;
        // A row set on the early frame was set after this answer was asked for.
        if (gesetztBei[i]) return;
        werte[i] = p.wert;
        if (regler[i]) regler[i].setze(p.wert);
      });
      programm = s.preset | 0;
      grundton = s.root | 0;
      if (programmWahl) programmWahl.setze(programm);
      if (bild) bild.neuLesen();
      zeigeStufen();
    }

    function leeren() {
      seite.textContent = '';
      regler = {}; pillen = []; bild = null; programmWahl = null;
    }
    // Built once the page's script has run to its end: a page's own row may reach what
    // starte() returns.
    var frueh = vorab();
    var fruehGebaut = Promise.resolve().then(function () {
      if (!frueh) return;
      try { aufbauen(frueh); } catch (e) { frueh = null; leeren(); }
    });
    N.rufe('vyx_init').then(function (s) { return fruehGebaut.then(function () { return s; }); }).then(function (s) {
      if (!s || !s.params) { if (!frueh) seite.textContent = 'NO STATE'; return; }
      if (frueh && gleicherBau(frueh, s)) uebernehmen(s);
      else {
        // A build whose rows differ from the generated data: built again from the state.
        if (frueh) leeren();
        aufbauen(s);
      }
      N.rufe('vyx_size', s.groesse || 100, BREITE, HOEHE);
      setInterval(poll, o.pollMs || 50);
      poll();
      window.requestAnimationFrame(function () {
        erstesBild = performance.now();
        window.__vyxErstesBild = erstesBild;
        window.__vyxWert = function (id) { return extra.param(id); };
        window.__vyxSeiteBereit = true;
      });
    });
    return { N: N };
  }

  window.VyxModulSeite = { starte: starte, nachbau: nachbau, farben: farben, zuNormal: zuNormal, zuWert: zuWert, wertText: wertText, zelle: zelle, reihen: reihen };
})();
