// VyxProcessor: MIDI to sorted kernel events, merged with section changes, and their dispatch.
#include "VyxProcessor.h"

#include <algorithm>

namespace vyxvst
{
// ---- events ---------------------------------------------------------------------------

void VyxProcessor::ereignisAnhaengen(const ProzessorEreignis& e)
{
    // Past 4096 events in a block, further ones are dropped, so the list stays bounded however
    // dense the input.
    if (blockEreignisse.size() < 4096)
        blockEreignisse.push_back(e);
}

// Searches backwards from the newest event for one on the same key. Two bends for key 60 at sample
// 10, 0.5 then 0.7, leave one event with 0.7; at samples 10 and 12 both stay.
void VyxProcessor::ausdruckEinfuegen(const ProzessorEreignis& e)
{
    for (size_t j = blockEreignisse.size(); j-- > 0;)
    {
        auto& x = blockEreignisse[j];
        if (x.daten1 != e.daten1 || x.art == ProzessorEreignis::allesAus || x.art == ProzessorEreignis::abschnitt
            || x.art == ProzessorEreignis::ueberlagerung)
            continue;
        // A later value on the same sample replaces the earlier; one further on keeps its own
        // sample, so a curve reaches the kernel as it was sent, in any block size.
        if (x.art == e.art && x.versatz == e.versatz)
        {
            x.wert = e.wert;
            x.daten2 = e.daten2;
            return;
        }
        // A note start or end on the same key stops the search. Without this, a value sent after
        // the note could overwrite one sent before it and so land on the wrong side of the note.
        if (x.art == e.art || x.art == ProzessorEreignis::notenAn || x.art == ProzessorEreignis::notenAus)
            break;
    }
    ereignisAnhaengen(e);
}

// Rebuilds the block's list from scratch, in arrival order; ereignisseSortierenUndMischen puts it
// in time order afterwards. The per-channel arrays (wheel, range, sounding key, held keys) carry
// over from block to block.
void VyxProcessor::ereignisseAusMidi(const juce::MidiBuffer& midi, int anzahl)
{
    blockEreignisse.clear();
    fremdeEinreihen(anzahl);
    // Both flags are read once, so a switch during the block can't split it between two modes.
    const bool mpe = mpeEingang.load(std::memory_order_relaxed);
    const bool kb = kanalBend.load(std::memory_order_relaxed);
    const bool controller = kern->willController();
    for (const auto m : midi)
    {
        if (m.numBytes < 2)
            continue;
        const uint8_t* d = m.data;
        const int typ = d[0] & 0xF0;
        const int c = d[0] & 0x0F;
        const int d1 = d[1] & 0x7F;
        const int d2 = m.numBytes > 2 ? (d[2] & 0x7F) : 0;
        ProzessorEreignis e;
        // The upper bound is anzahl itself, not the last sample, and a negative anzahl gives 0.
        e.versatz = std::clamp(m.samplePosition, 0, std::max(anzahl, 0));
        e.kanal = c;

        if (typ == 0xE0 && (mpe || kb))
        {
            // The two 7-bit halves make 0 to 16383; the bytes 0 and 64 give 8192, the centre.
            const int w = d1 | (d2 << 7);
            radWert[c] = w;
            if (mpe && kanalTaste[c] >= 0)
            {
                e.art = ProzessorEreignis::notenBend;
                e.daten1 = kanalTaste[c];
                e.kanal = 0;
                // The bend counts from the wheel position at note-on, because that position
                // already went into the note's own wert. With a range of 48, a start at 8192 and w
                // at 12288, this is 24.
                e.wert = (float) ((w - radBeiAnschlag[c]) / 8192.0 * bendBereich[c]);
                ausdruckEinfuegen(e);
            }
            continue;
        }
        if (typ == 0xD0 && mpe)
        {
            if (kanalTaste[c] >= 0)
            {
                e.art = ProzessorEreignis::notenDruck;
                e.daten1 = kanalTaste[c];
                e.daten2 = d1;
                e.kanal = 0;
                ausdruckEinfuegen(e);
            }
            continue;
        }
        // Without either bend mode, wheel and controllers go to the kernel unprocessed.
        // Controllers 120 and 123 are left out here so that they reach the allesAus branch at the
        // end.
        if (controller && !mpe && !kb)
        {
            if (typ == 0xE0)
            {
                const int w = d1 | (d2 << 7);
                e.art = ProzessorEreignis::rad;
                e.daten1 = w & 0x7F;
                e.daten2 = (w >> 7) & 0x7F;
                ereignisAnhaengen(e);
                continue;
            }
            if (typ == 0xB0 && d1 != 120 && d1 != 123)
            {
                e.art = ProzessorEreignis::controller;
                e.daten1 = d1;
                e.daten2 = d2;
                ereignisAnhaengen(e);
                continue;
            }
        }
        // Controller 6 sets the bend range only while the channel's selected parameter is 0/0; a
        // range of zero is ignored and the old one stays.
        if (typ == 0xB0 && (mpe || kb))
        {
            if (d1 == 101)
                rpnMsb[c] = d2;
            else if (d1 == 100)
                rpnLsb[c] = d2;
            else if (d1 == 6 && rpnMsb[c] == 0 && rpnLsb[c] == 0 && d2 > 0)
                bendBereich[c] = d2;
        }
        if (typ == 0x90 && d2 > 0 && m.numBytes >= 3)
        {
            const int o = oktavVersatz;
            const int k2 = d1 + 12 * o;
            if (k2 < 0 || k2 > 127)
            {
                // The shifted key is off the keyboard, so nothing sounds. The mark 1 tells the
                // later note-off to stay silent too.
                tastenStand[c][d1] = 1;
                continue;
            }
            // The octave shift is kept per held key with 100 added, so key 60 with shift 1 plays
            // 72 and stores 101. That leaves 0 for a key not held and 1 for a swallowed one.
            tastenStand[c][d1] = (uint8_t) (100 + o);
            e.art = ProzessorEreignis::notenAn;
            e.daten1 = k2;
            e.daten2 = std::max(d2, 1);
            // A note struck while the wheel is off centre starts already bent: range 2 and wheel
            // 12288 give 1.0.
            if (kb && radWert[c] != 8192)
                e.wert = (float) (bendBereich[c] * (radWert[c] - 8192) / 8192.0);
            if (mpe)
            {
                // The note carries the whole bend at its start, and the same wheel value becomes
                // the zero point for later notenBend events. A second note on the channel takes
                // over its bend and pressure.
                e.wert = (float) (bendBereich[c] * (radWert[c] - 8192) / 8192.0);
                radBeiAnschlag[c] = radWert[c];
                kanalTaste[c] = k2;
                e.kanal = 0;
            }
            ereignisAnhaengen(e);
            continue;
        }
        // A note-on with velocity 0 also ends up here, since the branch above takes only
        // velocities over 0.
        if ((typ == 0x80 || typ == 0x90) && m.numBytes >= 3)
        {
            const int s = tastenStand[c][d1];
            tastenStand[c][d1] = 0;
            if (s == 1)
                continue;
            // The shift from the key press counts, not the current one, so changing octave while a
            // key is held still ends the note that was started. Only without a stored press does
            // the current shift apply.
            const int verschiebung = s >= 97 ? s - 100 : oktavVersatz;
            const int k2 = d1 + 12 * verschiebung;
            if (k2 < 0 || k2 > 127)
                continue;
            e.art = ProzessorEreignis::notenAus;
            e.daten1 = k2;
            e.daten2 = 64;
            if (mpe)
            {
                // If a newer note has taken over the channel, the older note's end must not cut
                // the newer one off from its bends.
                if (kanalTaste[c] == k2)
                    kanalTaste[c] = -1;
                e.kanal = 0;
            }
            ereignisAnhaengen(e);
            continue;
        }
        if (typ == 0xB0 && (d1 == 120 || d1 == 123))
        {
            e.art = ProzessorEreignis::allesAus;
            ereignisAnhaengen(e);
            // No channel has a sounding key after this, so later bends and pressure produce no
            // events until the next note-on.
            for (auto& t : kanalTaste)
                t = -1;
        }
    }
}

// Sorts the block's events by versatz, then merges in the section changes. abschnittEreignisse
// must already be in order, as only the two front entries are compared.
void VyxProcessor::ereignisseSortierenUndMischen()
{
    // Insertion sort: stable, in place, and MIDI arrives nearly sorted.
    for (size_t i = 1; i < blockEreignisse.size(); ++i)
    {
        const ProzessorEreignis x = blockEreignisse[i];
        size_t j = i;
        while (j > 0 && blockEreignisse[j - 1].versatz > x.versatz)
        {
            blockEreignisse[j] = blockEreignisse[j - 1];
            --j;
        }
        blockEreignisse[j] = x;
    }
    mischZiel.clear();
    size_t a = 0, b = 0;
    while (a < abschnittEreignisse.size() || b < blockEreignisse.size())
    {
        // On a tie the section change goes first, so a note at sample 64 meets the section that
        // begins at 64.
        const bool nimmAbschnitt = b >= blockEreignisse.size()
                                   || (a < abschnittEreignisse.size()
                                       && abschnittEreignisse[a].versatz <= blockEreignisse[b].versatz);
        const auto& e = nimmAbschnitt ? abschnittEreignisse[a++] : blockEreignisse[b++];
        // Filling stops at the capacity already there, so push_back never reallocates; events
        // beyond it are dropped.
        if (mischZiel.size() < mischZiel.capacity())
            mischZiel.push_back(e);
    }
    // The swap exchanges the storage as well, so the old list's capacity becomes the limit of the
    // next merge.
    std::swap(mischZiel, blockEreignisse);
}

// Here jetzt drives the glide grid and the overlay target, while zeit is the time stamped on
// events handed to the kernel.
void VyxProcessor::ereignisAusloesen(const ProzessorEreignis& e, int64_t zeit, int64_t jetzt)
{
    // The glide's grid point at this sample comes first: what the event brings counts from it.
    rasterBis(jetzt);
    switch (e.art)
    {
        case ProzessorEreignis::ueberlagerung:
            // The new value is set before zielUebernehmen is called for the same index.
            setzeUeberlagerung(e.daten1, e.wert);
            zielUebernehmen(e.daten1, jetzt);
            break;
        case ProzessorEreignis::abschnitt: abschnittAnwenden(e.daten1); break;
        case ProzessorEreignis::allesAus: kern->allesAus(); break;
        case ProzessorEreignis::notenBend: kern->notenBend(e.daten1, e.wert); break;
        case ProzessorEreignis::notenDruck: kern->notenDruck(e.daten1, (float) e.daten2 / 127.0f); break;
        case ProzessorEreignis::notenAus:
        case ProzessorEreignis::notenAn:
        case ProzessorEreignis::rad:
        case ProzessorEreignis::controller:
        {
            NotenEreignis ne;
            ne.zeit = zeit;
            // The kind goes to the kernel as a plain number, so renumbering these four kinds
            // changes what it receives.
            ne.typ = (uint8_t) e.art;
            ne.a = (uint8_t) e.daten1;
            ne.b = (uint8_t) e.daten2;
            ne.kanal = (uint8_t) e.kanal;
            ne.wert = e.wert;
            kern->ereignis(ne);
            break;
        }
        default: break;
    }
}
} // namespace vyxvst
