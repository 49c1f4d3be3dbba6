// The vocoder's page: its parameters in the groups of the signal path (designed), the
// band picture from the kernel's status.
import { getNativeFunction } from "/juce/index.js";

const baender = [];
for (let i = 1; i <= 10; i++) baender.push("lv" + i);

VyxModulSeite.starte(getNativeFunction, {
  bildHoehe: 210,
  gruppen: [
    { titel: "Mode", ids: ["vmode", "hiss", "hld", "ext"] },
    { titel: "Band levels", ids: baender },
    { titel: "Carrier", ids: ["cwave", "cpw", "cfreq", "cmix", "csrc", "chord", "unv"] },
    { titel: "Formants", ids: ["shft", "lforate", "lfoamt", "reso", "resp"] },
    { titel: "Envelope", ids: ["vcam", "vdec", "ptrig"] },
    { titel: "Pitch", ids: ["scal", "skind", "sstep", "root", "g_folgen"] },
    { titel: "Output", ids: ["pgain", "vol", "spread", "drywet"] },
  ],
  kurz: {
    lv1: "1", lv2: "2", lv3: "3", lv4: "4", lv5: "5", lv6: "6", lv7: "7", lv8: "8", lv9: "9", lv10: "10",
    hiss: "Bands 9+10", pgain: "Input", lforate: "LFO rate", lfoamt: "LFO depth", g_folgen: "Follow",
    cfreq: "Pitch", cpw: "Width", cmix: "Noise", csrc: "Source", cwave: "Wave", ext: "Ext. carrier",
    sstep: "Step", skind: "Scale", scal: "Pitch mode", spread: "Width", drywet: "Dry/Wet", shft: "Shift",
  },
  ganz: { sstep: true },
  statusText: (anz) => anz && anz.vf != null ? "carrier " + anz.vf.toFixed(2) + " Hz  ·  program " + (anz.pk || 0).toFixed(2) : "",
});
