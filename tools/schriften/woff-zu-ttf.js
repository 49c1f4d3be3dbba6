// Unpacks a WOFF 1.0 font into the TrueType file it was made from (the tables are
// zlib-compressed one by one; nothing else changes). Used once to turn the npm font
// packages' WOFF cuts into the .ttf files the pages and the painted editor share.
// Usage: node woff-zu-ttf.js in.woff out.ttf
'use strict';
const fs = require('fs');
const zlib = require('zlib');

function woffZuTtf(woff) {
  if (woff.readUInt32BE(0) !== 0x774f4646) throw new Error('not a WOFF file');
  const flavor = woff.readUInt32BE(4);
  const numTables = woff.readUInt16BE(12);
  const tabellen = [];
  for (let i = 0; i < numTables; i++) {
    const o = 44 + i * 20;
    tabellen.push({
      tag: woff.readUInt32BE(o), offset: woff.readUInt32BE(o + 4), compLength: woff.readUInt32BE(o + 8),
      origLength: woff.readUInt32BE(o + 12), origChecksum: woff.readUInt32BE(o + 16),
    });
  }
  let entrySelector = 0;
  while ((1 << (entrySelector + 1)) <= numTables) entrySelector++;
  const searchRange = (1 << entrySelector) * 16;
  const kopf = Buffer.alloc(12 + numTables * 16);
  kopf.writeUInt32BE(flavor, 0);
  kopf.writeUInt16BE(numTables, 4);
  kopf.writeUInt16BE(searchRange, 6);
  kopf.writeUInt16BE(entrySelector, 8);
  kopf.writeUInt16BE(numTables * 16 - searchRange, 10);
  const teile = [kopf];
  let pos = kopf.length;
  tabellen.forEach((t, i) => {
    let daten = woff.subarray(t.offset, t.offset + t.compLength);
    if (t.compLength < t.origLength) daten = zlib.inflateSync(daten);
    if (daten.length !== t.origLength) throw new Error('bad table length');
    const e = 12 + i * 16;
    kopf.writeUInt32BE(t.tag, e);
    kopf.writeUInt32BE(t.origChecksum, e + 4);
    kopf.writeUInt32BE(pos, e + 8);
    kopf.writeUInt32BE(t.origLength, e + 12);
    const auffuellen = (4 - (daten.length % 4)) % 4;
    teile.push(daten, Buffer.alloc(auffuellen));
    pos += daten.length + auffuellen;
  });
  return Buffer.concat(teile);
}

if (require.main === module) {
  const [ein, aus] = process.argv.slice(2);
  fs.writeFileSync(aus, woffZuTtf(fs.readFileSync(ein)));
}
module.exports = { woffZuTtf };
