#include "UsageText.h"

namespace vyxrender
{

const char* usageText()
{
    return R"(vyx-render: a headless VST3 host that loads one plug-in bundle, plays notes and a
transport into it and renders its output to a WAV file.

Usage:
  vyx-render --info <bundle> [--json] [set-up options]
  vyx-render <bundle> [set-up options] [input options] [transport] [render options]
  vyx-render <bundle> --editor <seconds> [--screenshot <file.png>] [...]
  vyx-render --demo <dir> --plugin <bundle> --out <file.wav> [render options]
  vyx-render --help

Modes:
  --info <bundle>          print the plug-in's name, buses, MIDI abilities, latency,
                           parameters and programs (after the set-up options)
  --editor <seconds>       open the plug-in's editor in a window for this long while
                           audio runs in real time; needs an X display (xvfb-run works)
  --screenshot <file.png>  with --editor: save a picture of the editor window at the end
  --editor-requests <file> with --editor: picture one editor after another, each from a
                           line "<state file><TAB><picture.png>" of the file ("-": standard
                           input, read as the lines come); each gets a fresh instance and
                           an answer line "done <picture>" or "failed <picture>: <why>"
  --when-shown <seconds>   with --editor: end this long after the editor's web page has
                           come into view (it keeps its window out of sight until it has
                           started); the --editor time is then the longest wait
  --until-input-ends       with --editor: also end when standard input ends (a caller
                           closes it once done with the window), saving the state as
                           at the end of the time
  --demo <dir>             render the demo in <dir> (see "Demo folder" below)
  --plugin <bundle>        the .vst3 bundle (also accepted as the first plain argument)
  --json                   print the information or the summary as JSON
  --all-params             with --info: also list the parameters a workstation cannot
                           automate (such as the VST3 wrapper's MIDI controller stand-ins)

Set-up (applied in this order):
  --program <n>            select program n (0-based)
  --load-state <file>      hand the file's bytes to the plug-in as its state chunk
  --param <id>=<value>     set a parameter to a normalised value 0..1; <id> is the host
                           id shown by --info, the plug-in's own text id (such as u1_1)
                           or the parameter's name; may be repeated
  --param-text <id>=<text> set a parameter from its display text
  --save-state <file>      after the run, write the plug-in's state chunk to the file

Input:
  --notes <file>           play a note list (format below)
  --midi <file.mid>        play a standard MIDI file; all tracks are merged and the
                           file's beats follow --tempo (SMPTE files keep their seconds)
  --in <file.wav>          audio fed to the plug-in's inputs (mono is copied to every
                           channel; other rates are converted; silence after the end)

Transport (reported to the plug-in through its play head):
  --tempo <bpm>            tempo, default 120
  --play                   the transport is playing (default: stopped)
  --ppq <position>         start position in quarter notes, default 0
  --sig <n>/<d>            time signature, default 4/4
  --loop <a>:<b>           loop between quarter notes a and b while playing; blocks are
                           split at the loop end
  --stop <q>               the transport stops at quarter note q (blocks are split there)

Rendering:
  --rate <hz>              sample rate, default 48000
  --block <samples>        block size, default 512 (the last block may be shorter)
  --seconds <s>            length; default: the notes' end plus 2 s, or 4 s without notes
  --out <file.wav>         write the output to a WAV file
  --bits <16|24|32>        WAV sample format, default 32 (float)
  --midi-out <file.mid>    write the MIDI the plug-in produced to a MIDI file
  --midi-list <file.txt>   write it as text, one event a line: the sample it lies on
                           (from the start of the render) and its bytes in hex
  --realtime               tell the plug-in it runs live (default: offline bounce)
  --fail-on-nonfinite      exit with code 5 when the output holds NaN or infinity

Note list format (one event per line; a word starting with '#' begins a comment):
  <time> <note> <velocity> <length> [<channel>]
      time and length are in beats (quarter notes at --tempo) counted from the start
      of the render, or in seconds after a line "unit seconds" ("unit beats" switches
      back); note is 0..127 or a name such as C4, F#3, Bb2 (C4 = 60); velocity 1..127;
      channel 1..16, default 1
  cc <time> <controller> <value> [<channel>]
      a controller change (controller and value 0..127)
  Example:
      # two bars of a C major arpeggio
      0   C4  100 0.9
      1   E4   90 0.9
      2   G4   90 0.9
      3   C5  110 0.9
      cc 4 64 127
      4   C3  100 3.5

Demo folder (--demo):
  demo.notes               the note list to play (required)
  demo.state               a state chunk for the plug-in (optional)
  demo.modules             for Zandrup without demo.state: one module id per line; a
                           state chunk that inserts these modules is built (optional)
  demo.args                further options, whitespace separated (optional)

Summary: the render prints the plug-in name, rate, block size, length, latency in
samples, MIDI events produced, and for every output channel its peak, RMS and count
of non-finite samples.

Exit codes: 0 done, 2 bad arguments, 3 the plug-in cannot be loaded, 4 a file cannot be
read or written, the plug-in refused a request or its editor cannot be shown, 5
non-finite output with --fail-on-nonfinite.
)";
}

} // namespace vyxrender
