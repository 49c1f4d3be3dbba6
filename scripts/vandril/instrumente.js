// The instruments vandril's poles know: one row per instrument module of this host, keyed
// by module. A row is recognised by its fingerprint (16 parameter labels as the host's chain
// reports them, long labels also through the short names of kurzNamen) and brings the four
// default pole targets (poles 1 to 4), its important parameters with their ranges and
// exponents (a pole on a parameter of exponent above 1 uses 40 % of its stroke), and the
// total number of distinct parameter labels, which breaks ties between rows.
//
// The tavrik row is the reference row. Every other row is designed: taken from the
// instrument's parameter table, its fingerprint from the labels no other row shares, its
// targets from the parameters that move the sound most with a bounded range.
var INSTRUMENTE = {
    tavrik: {
        anzeige: "VYX Tavrik", kurz: "Tavrik", gesamt: 16,
        finger: ["Tune", "Bloom", "Hardness", "Decay", "Tone", "Spot", "Width", "Mute", "Volume", "Shape", "Profile", "Roll", "Rub", "Variation", "Follow Tessick", "Eco"],
        ziele: ["Tone", "Decay", "Bloom", "Hardness"],
        wichtig: ["Tone", "Decay", "Bloom", "Hardness", "Spot", "Width", "Shape", "Profile", "Roll", "Rub", "Variation", "Tune"],
        kurzNamen: {"Follow Tessick": "Follow"},
        bereiche: {
            "Tone": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Decay": { typ: "stetig", min: 300, max: 60000, exp: 5 },
            "Bloom": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Hardness": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Spot": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Width": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Shape": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Profile": { typ: "stetig", min: 0, max: 1, exp: 0.5 },
            "Roll": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Rub": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Variation": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Tune": { typ: "stetig", min: 40, max: 110, exp: 2 }
        }
    },
    mulvo: {
        anzeige: "VYX Mulvo", kurz: "Mulvo", gesamt: 31,
        finger: ["Run", "Output", "Damping", "Forcing", "Frequency", "Interaction", "Bandpass Q", "Bandpass F", "Bandpass G", "Smooth", "Filter 1", "Filter 2", "Ext In", "In Gain", "Space", "CSPU"],
        ziele: ["Damping", "Interaction", "Bandpass F", "Forcing"],
        wichtig: ["Damping", "Interaction", "Bandpass F", "Forcing", "Bandpass Q", "Bandpass G", "Smooth", "Frequency", "Space", "Amount", "Rate", "Depth"],
        kurzNamen: {},
        bereiche: {
            "Damping": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Interaction": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Bandpass F": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Forcing": { typ: "stetig", min: 0.02, max: 1, exp: 1 },
            "Bandpass Q": { typ: "stetig", min: 0.1, max: 60, exp: 3 },
            "Bandpass G": { typ: "stetig", min: 0.5, max: 2, exp: 1 },
            "Smooth": { typ: "stetig", min: 0.12, max: 1, exp: 2 },
            "Frequency": { typ: "stetig", min: 0, max: 400, exp: 1 },
            "Space": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Amount": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Rate": { typ: "stetig", min: 0.01, max: 5, exp: 2 },
            "Depth": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    bruntar: {
        anzeige: "VYX Bruntar", kurz: "Bruntar", gesamt: 21,
        finger: ["Body", "Material", "Decay", "Stiffness", "Tone", "Exciter", "Hardness", "Position", "Pickup", "Pressure", "Distance", "Noise Bed", "Voices", "Width", "Damp", "Cabinet"],
        ziele: ["Tone", "Position", "Material", "Pickup"],
        wichtig: ["Tone", "Position", "Material", "Pickup", "Decay", "Stiffness", "Hardness", "Pressure", "Damp", "Snap", "Drive"],
        kurzNamen: {},
        bereiche: {
            "Tone": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Position": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Material": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Pickup": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Decay": { typ: "stetig", min: 50, max: 12000, exp: 3 },
            "Stiffness": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Hardness": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Pressure": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Damp": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Snap": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Drive": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    sefiro: {
        anzeige: "VYX Sefiro", kurz: "Sefiro", gesamt: 90,
        finger: ["Voice 1 On", "Voice 1 Level", "Osc Level", "Sub Level", "Pink Noise", "Tilt Color", "Filter Cutoff", "Filter Resonance", "Fold", "Phase Distortion", "Amp Attack", "Mod Attack", "Env to Cutoff", "LFO Rate", "Reverb Amount", "Drive Amount"],
        ziele: ["Filter Cutoff", "Filter Resonance", "Phase Distortion", "Fold"],
        wichtig: ["Filter Cutoff", "Filter Resonance", "Phase Distortion", "Fold", "Tilt Color", "Sub Level", "Env to Cutoff", "LFO Rate", "Reverb Mix", "Drive Amount", "Spread", "Glide"],
        kurzNamen: {"Filter Cutoff": "Cutoff", "Filter Resonance": "Resonance", "Follow Tessick": "Follow"},
        bereiche: {
            "Filter Cutoff": { typ: "stetig", min: 20, max: 20000, exp: 4 },
            "Filter Resonance": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Phase Distortion": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Fold": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Tilt Color": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Sub Level": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Env to Cutoff": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "LFO Rate": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Reverb Mix": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Drive Amount": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Spread": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Glide": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    stoquin: {
        anzeige: "VYX Stoquin", kurz: "Stoquin", gesamt: 99,
        finger: ["Points", "Amp Step", "Dur Step", "Amp Barrier", "Dur Barrier", "Distribution", "Step Walk", "Interpolation", "Pitch Lock", "Drift Rate", "Scale Snap", "Reseed", "Hub Depth", "Anchor Pull", "Macro Chaos", "Morph X"],
        ziele: ["Amp Step", "Dur Step", "Cutoff", "Macro Chaos"],
        wichtig: ["Amp Step", "Dur Step", "Cutoff", "Macro Chaos", "Interpolation", "Step Walk", "Drift", "Resonance", "Smooth", "Saturation", "Morph X", "Morph Y"],
        kurzNamen: {},
        bereiche: {
            "Amp Step": { typ: "stetig", min: 0, max: 0.5, exp: 1 },
            "Dur Step": { typ: "stetig", min: 0, max: 0.3, exp: 1 },
            "Cutoff": { typ: "stetig", min: 20, max: 20000, exp: 3 },
            "Macro Chaos": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Interpolation": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Step Walk": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Drift": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Resonance": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Smooth": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Saturation": { typ: "stetig", min: 0, max: 24, exp: 1 },
            "Morph X": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Morph Y": { typ: "stetig", min: 0, max: 100, exp: 1 }
        }
    },
    quadrev: {
        anzeige: "VYX Quadrev", kurz: "Quadrev", gesamt: 48,
        finger: ["Cal/Sal", "Dyad Shift", "Shift Mod", "Shift Depth", "Center", "Width", "Tilt", "Shift Rate", "Engine", "Shift Atk", "Shift Shape", "Pad Orbit", "Morph Pad X", "Macro Bright", "Macro Move", "Order"],
        ziele: ["Center", "Width", "Tilt", "Morph"],
        wichtig: ["Center", "Width", "Tilt", "Morph", "Dyad Shift", "Shift Depth", "Cal/Sal", "Spread", "Cutoff", "Resonance", "Macro Bright", "Macro Move"],
        kurzNamen: {},
        bereiche: {
            "Center": { typ: "stetig", min: 1, max: 63, exp: 1 },
            "Width": { typ: "stetig", min: 0.5, max: 64, exp: 1 },
            "Tilt": { typ: "stetig", min: -12, max: 12, exp: 1 },
            "Morph": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Dyad Shift": { typ: "stetig", min: 0, max: 64, exp: 1 },
            "Shift Depth": { typ: "stetig", min: -64, max: 64, exp: 1 },
            "Cal/Sal": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Spread": { typ: "stetig", min: 0, max: 32, exp: 1 },
            "Cutoff": { typ: "stetig", min: 20, max: 20000, exp: 1 },
            "Resonance": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Macro Bright": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Macro Move": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    vesk: {
        anzeige: "VYX Vesk", kurz: "Vesk", gesamt: 237,
        finger: ["Swarm 1 Tune 1", "Swarm 1 Sag", "Swarm 1 Mod Src", "Buzz 1 Rate", "Buzz 1 Pitch", "Buzz Noise", "Buzz Spread", "Tone Sub", "Tone 1 Wave", "Tone 1 Shape", "Tone X-Mod", "Filter Left Freq", "Filter Right Freq", "Drive Dirt", "Light", "Stick X"],
        ziele: ["Filter Left Freq", "Filter Right Freq", "Stick X", "Stick Y"],
        wichtig: ["Filter Left Freq", "Filter Right Freq", "Stick X", "Stick Y", "Filter Left Reso", "Filter Right Reso", "Drive Gain", "FX Mix", "Tone 1 Shape", "Buzz Spread", "Swarm 1 Sag", "Glide"],
        kurzNamen: {"Follow Tessick": "Follow"},
        bereiche: {
            "Filter Left Freq": { typ: "stetig", min: 20, max: 20000, exp: 3 },
            "Filter Right Freq": { typ: "stetig", min: 20, max: 20000, exp: 3 },
            "Stick X": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Stick Y": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Filter Left Reso": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Filter Right Reso": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Drive Gain": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "FX Mix": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Tone 1 Shape": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Buzz Spread": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Swarm 1 Sag": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Glide": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    parvex: {
        anzeige: "VYX Parvex", kurz: "Parvex", gesamt: 22,
        finger: ["Era", "Tract Size", "Voicing", "Breath", "Tilt", "Open Quotient", "Vibrato Rate", "Vibrato Depth", "Vibrato Delay", "Jitter", "Shimmer", "Ensemble", "Speed", "Restart", "Lyrics Length", "Glide"],
        ziele: ["Tract Size", "Voicing", "Breath", "Vibrato Depth"],
        wichtig: ["Tract Size", "Voicing", "Breath", "Vibrato Depth", "Tilt", "Open Quotient", "Vibrato Rate", "Jitter", "Shimmer", "Ensemble", "Glide", "Era"],
        kurzNamen: {},
        bereiche: {
            "Tract Size": { typ: "stetig", min: 0.7, max: 1.4, exp: 1 },
            "Voicing": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Breath": { typ: "stetig", min: 0, max: 60, exp: 1 },
            "Vibrato Depth": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Tilt": { typ: "stetig", min: 0, max: 20, exp: 1 },
            "Open Quotient": { typ: "stetig", min: 0.3, max: 0.8, exp: 1 },
            "Vibrato Rate": { typ: "stetig", min: 0.5, max: 12, exp: 1 },
            "Jitter": { typ: "stetig", min: 0, max: 5, exp: 1 },
            "Shimmer": { typ: "stetig", min: 0, max: 20, exp: 1 },
            "Ensemble": { typ: "stetig", min: 0, max: 50, exp: 1 },
            "Glide": { typ: "stetig", min: 0, max: 1000, exp: 1 },
            "Era": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    glimmet: {
        anzeige: "VYX Glimmet", kurz: "Glimmet", gesamt: 25,
        finger: ["Morph", "Twist", "Facets", "Pull", "Round", "Edge", "Stereo", "Step 1", "Step 2", "Spread", "Drive", "Reso", "Edge Env", "Edge Decay", "Spin", "Level"],
        ziele: ["Morph", "Twist", "Cutoff", "Edge"],
        wichtig: ["Morph", "Twist", "Cutoff", "Edge", "Pull", "Round", "Facets", "Drive", "Reso", "Edge Env", "Spread", "Spin"],
        kurzNamen: {},
        bereiche: {
            "Morph": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Twist": { typ: "stetig", min: -100, max: 100, exp: 1 },
            "Cutoff": { typ: "stetig", min: 100, max: 20000, exp: 3 },
            "Edge": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Pull": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Round": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Facets": { typ: "stetig", min: 2, max: 16, exp: 1 },
            "Drive": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Reso": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Edge Env": { typ: "stetig", min: -100, max: 100, exp: 1 },
            "Spread": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Spin": { typ: "stetig", min: -8, max: 8, exp: 1 }
        }
    },
    rivolt: {
        anzeige: "VYX Rivolt", kurz: "Rivolt", gesamt: 31,
        finger: ["Speed", "Flow", "Damp", "Tone", "Tilt", "Path", "Position", "Width", "Keep", "Pend Target", "Pend Rate", "Pend Amount", "Pend Decay", "Nudge", "Gest Amount", "Pull Amount"],
        ziele: ["Tone", "Position", "Flow", "Damp"],
        wichtig: ["Tone", "Position", "Flow", "Damp", "Tilt", "Path", "Width", "Drive", "Speed", "Pend Amount", "Spread", "Pull Amount"],
        kurzNamen: {},
        bereiche: {
            "Tone": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Position": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Flow": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Damp": { typ: "stetig", min: 0.1, max: 30, exp: 3 },
            "Tilt": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Path": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Width": { typ: "stetig", min: 0.5, max: 8, exp: 1 },
            "Drive": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Speed": { typ: "stetig", min: 0.05, max: 80, exp: 3.5 },
            "Pend Amount": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Spread": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Pull Amount": { typ: "stetig", min: -1.5, max: 1.5, exp: 1 }
        }
    },
    caddrow: {
        anzeige: "VYX Caddrow", kurz: "Caddrow", gesamt: 52,
        finger: ["Rate", "Mode", "Gate", "Swing", "Octaves", "Length", "Source", "Color", "Oct Up", "Accent", "Osc2 Shape", "Osc2 Semi", "Osc2 Mix", "Unison", "Detune", "Sub"],
        ziele: ["Cutoff", "Reso", "Detune", "Env Amount"],
        wichtig: ["Cutoff", "Reso", "Detune", "Env Amount", "Gate", "Osc2 Mix", "Drive", "LFO Amount", "Width", "Sub", "Noise", "Accent Amount"],
        kurzNamen: {},
        bereiche: {
            "Cutoff": { typ: "stetig", min: 40, max: 18000, exp: 3 },
            "Reso": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Detune": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Env Amount": { typ: "stetig", min: -100, max: 100, exp: 1 },
            "Gate": { typ: "stetig", min: 5, max: 100, exp: 1 },
            "Osc2 Mix": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Drive": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "LFO Amount": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Width": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Sub": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Noise": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Accent Amount": { typ: "stetig", min: 0, max: 100, exp: 1 }
        }
    },
    quessa: {
        anzeige: "VYX Quessa", kurz: "Quessa", gesamt: 45,
        finger: ["Wave", "Pulse Width", "Osc 2", "Osc 2 Wave", "Osc 2 Tune", "Vel Filter", "Filter FM", "Vel Amp", "Age", "Tine", "Tine Decay", "Swell", "Swell Rate", "Dirt", "Comp", "Scrub"],
        ziele: ["Cutoff", "Reso", "Wave", "Swell"],
        wichtig: ["Cutoff", "Reso", "Wave", "Swell", "Env Amount", "Tine", "Dirt", "Age", "Tone", "Detune", "Width", "Glide"],
        kurzNamen: {},
        bereiche: {
            "Cutoff": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Reso": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Wave": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Swell": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Env Amount": { typ: "stetig", min: -100, max: 100, exp: 1 },
            "Tine": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Dirt": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Age": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Tone": { typ: "stetig", min: -100, max: 100, exp: 1 },
            "Detune": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Width": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Glide": { typ: "stetig", min: 0, max: 100, exp: 1 }
        }
    },
    harlune: {
        anzeige: "VYX Harlune", kurz: "Harlune", gesamt: 40,
        finger: ["Harm Range", "Formant Bias", "Formant Mod", "Formant Depth", "Formant Atk", "Low Harms", "High Harms", "Even/Odd", "Key Tilt", "Stretch", "Drift", "Vel Sens", "Env Loop", "Morph T1", "LFO Shape", "Bend Range"],
        ziele: ["Formant Bias", "Even/Odd", "Cutoff", "Morph"],
        wichtig: ["Formant Bias", "Even/Odd", "Cutoff", "Morph", "Low Harms", "High Harms", "Key Tilt", "Formant Depth", "Spread", "Resonance", "Drift"],
        kurzNamen: {},
        bereiche: {
            "Formant Bias": { typ: "stetig", min: -63, max: 63, exp: 1 },
            "Even/Odd": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Cutoff": { typ: "stetig", min: 20, max: 20000, exp: 1 },
            "Morph": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Low Harms": { typ: "stetig", min: -24, max: 12, exp: 1 },
            "High Harms": { typ: "stetig", min: -24, max: 12, exp: 1 },
            "Key Tilt": { typ: "stetig", min: -12, max: 12, exp: 1 },
            "Formant Depth": { typ: "stetig", min: -63, max: 63, exp: 1 },
            "Spread": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Resonance": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Drift": { typ: "stetig", min: 0, max: 30, exp: 1 }
        }
    },
    grebbin: {
        anzeige: "VYX Grebbin", kurz: "Grebbin", gesamt: 417,
        finger: ["Master Volume", "Step Rate", "Pitch Bend In", "Zone A Volume", "Zone B Volume", "Zone A Mute", "Zone A Pitch", "Zone A Mode", "Zone A Grain size", "Zone A Density", "Keys Transpose", "Mod Target", "Zone A Stage 1 Position", "Zone A Stage 1 Pulses", "Zone A Order", "Mod Zone"],
        ziele: ["Zone A Grain size", "Zone A Density", "Decay", "Zone A Pitch"],
        wichtig: ["Zone A Grain size", "Zone A Density", "Decay", "Zone A Pitch", "Zone B Grain size", "Zone B Density", "Swing", "Master Volume", "Zone A Volume", "Zone B Volume"],
        kurzNamen: {},
        bereiche: {
            "Zone A Grain size": { typ: "ganz", min: 10, max: 500, exp: 1 },
            "Zone A Density": { typ: "ganz", min: 1, max: 100, exp: 1 },
            "Decay": { typ: "ganz", min: 0, max: 100, exp: 1 },
            "Zone A Pitch": { typ: "ganz", min: -24, max: 24, exp: 1 },
            "Zone B Grain size": { typ: "ganz", min: 10, max: 500, exp: 1 },
            "Zone B Density": { typ: "ganz", min: 1, max: 100, exp: 1 },
            "Swing": { typ: "ganz", min: 50, max: 78, exp: 1 },
            "Master Volume": { typ: "ganz", min: 0, max: 100, exp: 1 },
            "Zone A Volume": { typ: "ganz", min: 0, max: 100, exp: 1 },
            "Zone B Volume": { typ: "ganz", min: 0, max: 100, exp: 1 }
        }
    },
    scrivane: {
        anzeige: "VYX Scrivane", kurz: "Scrivane", gesamt: 30,
        finger: ["Speed", "Start", "Loop", "Loop Start", "Loop End", "Blend A-B", "Vel > B", "Harmonic", "Beating", "Tilt", "Cells", "Scan Rate", "Scan Depth", "Factory Sound", "Analysis", "Concert Pitch"],
        ziele: ["Blend A-B", "Cutoff", "Harmonic", "Scan Depth"],
        wichtig: ["Blend A-B", "Cutoff", "Harmonic", "Scan Depth", "Beating", "Tilt", "Spread", "Resonance", "Vibrato Depth", "Speed", "Scan Rate"],
        kurzNamen: {},
        bereiche: {
            "Blend A-B": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Cutoff": { typ: "stetig", min: 20, max: 20000, exp: 1 },
            "Harmonic": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Scan Depth": { typ: "stetig", min: 0, max: 0.5, exp: 1 },
            "Beating": { typ: "stetig", min: 0, max: 50, exp: 1 },
            "Tilt": { typ: "stetig", min: -12, max: 12, exp: 1 },
            "Spread": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Resonance": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Vibrato Depth": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Speed": { typ: "stetig", min: 0.05, max: 4, exp: 1 },
            "Scan Rate": { typ: "stetig", min: 0.01, max: 10, exp: 1 }
        }
    },
    yorvald: {
        anzeige: "VYX Yorvald", kurz: "Yorvald", gesamt: 108,
        finger: ["Mode", "Thresh", "Group", "Order", "Unfold", "Scatter", "Copies", "Spacing", "Poly", "PitchMode", "AutoPitch", "ScaleModel", "AttackKeep", "NoiseKeep", "ProtectBass", "RenderEngine"],
        ziele: ["Unfold", "Scatter", "Mix", "Spread"],
        wichtig: ["Unfold", "Scatter", "Mix", "Spread", "Spacing", "Echo", "Swing", "TimeAmount", "ScaleAmount", "Crossfade", "Width"],
        kurzNamen: {},
        bereiche: {
            "Unfold": { typ: "stetig", min: -8, max: 8, exp: 1 },
            "Scatter": { typ: "stetig", min: 0, max: 4, exp: 1 },
            "Mix": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Spread": { typ: "stetig", min: -1, max: 1, exp: 1 },
            "Spacing": { typ: "stetig", min: 0.01, max: 2, exp: 1 },
            "Echo": { typ: "stetig", min: 0, max: 3, exp: 1 },
            "Swing": { typ: "stetig", min: -0.49, max: 0.49, exp: 1 },
            "TimeAmount": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "ScaleAmount": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "Crossfade": { typ: "stetig", min: 5, max: 2000, exp: 1 },
            "Width": { typ: "stetig", min: 5, max: 200, exp: 1 }
        }
    },
    moffra: {
        anzeige: "VYX Moffra", kurz: "Moffra", gesamt: 48,
        finger: ["SPACE", "COUPLE", "LIFE", "T1 TUNE", "T1 BODY", "T1 HIT", "T1 MATERIAL", "T1 SNAP", "T2 TUNE", "T2 BODY", "T3 TUNE", "T1 FORM", "T1 BLEND", "T1 LEVEL", "T1 PAN", "T5 PAN"],
        ziele: ["SPACE", "T1 BODY", "T2 HIT", "T3 MATERIAL"],
        wichtig: ["SPACE", "T1 BODY", "T2 HIT", "T3 MATERIAL", "LIFE", "COUPLE", "T1 TUNE", "T2 TUNE", "T1 SNAP", "T2 BODY", "T3 BODY"],
        kurzNamen: {},
        bereiche: {
            "SPACE": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T1 BODY": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T2 HIT": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T3 MATERIAL": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "LIFE": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "COUPLE": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T1 TUNE": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T2 TUNE": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T1 SNAP": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T2 BODY": { typ: "stetig", min: 0, max: 1, exp: 1 },
            "T3 BODY": { typ: "stetig", min: 0, max: 1, exp: 1 }
        }
    },
    cyrrel: {
        anzeige: "VYX Cyrrel", kurz: "Cyrrel", gesamt: 25,
        finger: ["Raster", "Motion", "Character", "Volume", "Reverb", "Send clock", "Layering", "Kick Blend", "Kick Tune", "Kick Decay", "Clap Blend", "Snare Blend", "HiHat Blend", "HiHat Decay", "Morph", "Freeze"],
        ziele: ["Character", "Reverb", "Kick Decay", "HiHat Decay"],
        wichtig: ["Character", "Reverb", "Kick Decay", "HiHat Decay", "Motion", "Raster", "Kick Tune", "Snare Decay", "Clap Decay", "Morph"],
        kurzNamen: {},
        bereiche: {
            "Character": { typ: "stetig", min: -100, max: 100, exp: 1 },
            "Reverb": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Kick Decay": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "HiHat Decay": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Motion": { typ: "stetig", min: 0, max: 200, exp: 1 },
            "Raster": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Kick Tune": { typ: "stetig", min: -24, max: 24, exp: 1 },
            "Snare Decay": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Clap Decay": { typ: "stetig", min: 0, max: 100, exp: 1 },
            "Morph": { typ: "stetig", min: 0, max: 100, exp: 1 }
        }
    }
};
