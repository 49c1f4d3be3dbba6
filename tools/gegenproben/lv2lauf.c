/* Runs one packaged LV2 plug-in headless over 10 s of the benchmarks' input at 48 kHz in
 * blocks of 1024 frames, so its cost can be counted beside ours under callgrind:
 *
 *   lv2lauf <plug-in URI> akkord|rauschen [symbol=value]...
 *
 * "akkord" is the effect benchmarks' saw chord with a pulsing level, "rauschen" the plate
 * benchmark's noise, both the same on every input channel. The host offers urid:map, the
 * options of a bounded block length and a worker that takes no jobs; atom inputs get an
 * empty sequence each block. Only blockRechnen runs the plug-in, so callgrind counts it alone
 * with --toggle-collect=blockRechnen. Prints the output's RMS, to show it made sound. */
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* KANAELE caps the audio ports per direction. A plug-in with a ninth audio input or output ends
   the run with exit code 1. */
enum { BLOCK = 1024, RATE = 48000, SEKUNDEN = 10, KANAELE = 8 };

/* The slot number plus one is the URID, so the entry in slot 0 is number 1 and 0 stays free to
   mean "not mapped". Entries are never removed, which keeps a number valid for the whole run. */
static char* uris[4096];
static int uriZahl = 0;

/* Searches the table first, so that the host and the plug-in get the same number for the same URI.
   A new URI is copied, since the caller's string need not outlive the call. A full table yields 0. */
static LV2_URID abbilden(LV2_URID_Map_Handle h, const char* uri)
{
    (void) h;
    for (int i = 0; i < uriZahl; ++i)
        if (!strcmp(uris[i], uri)) return (LV2_URID) (i + 1);
    if (uriZahl == 4096) return 0;
    uris[uriZahl] = strdup(uri);
    return (LV2_URID) ++uriZahl;
}

static LV2_Worker_Status planen(LV2_Worker_Schedule_Handle h, uint32_t groesse, const void* daten)
{
    (void) h; (void) groesse; (void) daten;
    return LV2_WORKER_ERR_NO_SPACE;
}

/* Inlining would leave callgrind no function entry at which to toggle its counting. */
__attribute__((noinline)) void blockRechnen(LilvInstance* instanz, uint32_t n) { lilv_instance_run(instanz, n); }

int main(int argc, char** argv)
{
    if (argc < 3 || (strcmp(argv[2], "akkord") && strcmp(argv[2], "rauschen")))
    {
        fprintf(stderr, "usage: lv2lauf <plug-in URI> akkord|rauschen [symbol=value]...\n");
        return 2;
    }
    const int rauschen = !strcmp(argv[2], "rauschen");
    LilvWorld* welt = lilv_world_new();
    lilv_world_load_all(welt);
    LilvNode* uri = lilv_new_uri(welt, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(welt), uri);
    if (!plugin) { fprintf(stderr, "no plug-in %s\n", argv[1]); return 1; }

    LV2_URID_Map map = {NULL, abbilden};
    static int32_t blockMax = BLOCK, blockMin = 1;
    static float rate = RATE;
    /* The options hold pointers to the values, not copies. The zeroed last entry ends the list. */
    LV2_Options_Option optionen[] = {
        {LV2_OPTIONS_INSTANCE, 0, abbilden(NULL, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), abbilden(NULL, LV2_ATOM__Int), &blockMax},
        {LV2_OPTIONS_INSTANCE, 0, abbilden(NULL, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), abbilden(NULL, LV2_ATOM__Int), &blockMin},
        {LV2_OPTIONS_INSTANCE, 0, abbilden(NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), abbilden(NULL, LV2_ATOM__Int), &blockMax},
        {LV2_OPTIONS_INSTANCE, 0, abbilden(NULL, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), abbilden(NULL, LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL}};
    static LV2_Worker_Schedule arbeiter = {NULL, planen};
    LV2_Feature fMap = {LV2_URID__map, &map}, fOptionen = {LV2_OPTIONS__options, optionen};
    LV2_Feature fBlock = {LV2_BUF_SIZE__boundedBlockLength, NULL}, fArbeiter = {LV2_WORKER__schedule, &arbeiter};
    const LV2_Feature* merkmale[] = {&fMap, &fOptionen, &fBlock, &fArbeiter, NULL};
    LilvInstance* instanz = lilv_plugin_instantiate(plugin, RATE, merkmale);
    if (!instanz) { fprintf(stderr, "cannot instantiate %s\n", argv[1]); return 1; }

    LilvNode* audio = lilv_new_uri(welt, LV2_CORE__AudioPort);
    LilvNode* atom = lilv_new_uri(welt, LV2_ATOM__AtomPort);
    LilvNode* eingang = lilv_new_uri(welt, LV2_CORE__InputPort);
    const uint32_t portZahl = lilv_plugin_get_num_ports(plugin);
    /* One slot per port, indexed by port number and filled with the defaults. Control ports are
       connected to these addresses, so the array must stay in place while the instance runs. */
    float* werte = calloc(portZahl, sizeof(float));
    lilv_plugin_get_port_ranges_float(plugin, NULL, NULL, werte);
    static float ein[KANAELE][BLOCK], aus[KANAELE][BLOCK];
    /* The union reserves 8192 bytes per atom port, header included, with the alignment of a
       sequence. */
    static union { LV2_Atom_Sequence folge; char platz[8192]; } atomEin[4], atomAus[4];
    int einZahl = 0, ausZahl = 0, atomEinZahl = 0, atomAusZahl = 0;
    for (uint32_t i = 0; i < portZahl; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        const int istEin = lilv_port_is_a(plugin, port, eingang);
        if (lilv_port_is_a(plugin, port, audio))
        {
            if (istEin && einZahl < KANAELE) lilv_instance_connect_port(instanz, i, ein[einZahl++]);
            else if (!istEin && ausZahl < KANAELE) lilv_instance_connect_port(instanz, i, aus[ausZahl++]);
            else { fprintf(stderr, "too many audio ports\n"); return 1; }
        }
        else if (lilv_port_is_a(plugin, port, atom))
        {
            if (istEin && atomEinZahl < 4) lilv_instance_connect_port(instanz, i, &atomEin[atomEinZahl++]);
            else if (!istEin && atomAusZahl < 4) lilv_instance_connect_port(instanz, i, &atomAus[atomAusZahl++]);
            else { fprintf(stderr, "too many atom ports\n"); return 1; }
        }
        else
        {
            /* A port without a default value comes back as NaN. */
            if (isnan(werte[i])) werte[i] = 0.0f;
            for (int a = 3; a < argc; ++a)
            {
                const size_t l = strlen(symbol);
                /* The test for "=" right after the symbol keeps "gain2=1" from setting a port
                   called "gain". For "gain=0.5", l is 4 and the number is read from offset 5. If a
                   symbol is given twice, the later argument wins. */
                if (!strncmp(argv[a], symbol, l) && argv[a][l] == '=') werte[i] = strtof(argv[a] + l + 1, NULL);
            }
            lilv_instance_connect_port(instanz, i, &werte[i]);
        }
    }
    const LV2_URID folgeTyp = abbilden(NULL, LV2_ATOM__Sequence), stueckTyp = abbilden(NULL, LV2_ATOM__Chunk);
    lilv_instance_activate(instanz);
    double quadrate = 0.0;
    long pos = 0;
    uint32_t z = 1;
    /* The integer division gives 468 blocks (468.75 cut off), so 479232 frames or 9.984 s are
       rendered. */
    for (int b = 0; b < RATE * SEKUNDEN / BLOCK; ++b)
    {
        for (int i = 0; i < BLOCK; ++i, ++pos)
        {
            float x;
            if (rauschen)
            {
                /* The generator wraps modulo 2^32 and starts from a fixed z, so each run gets the
                   same noise. The upper 24 bits fit a float exactly and are scaled to -0.3 .. 0.3:
                   the first z, 1015568748, gives 3967065 after the shift and x of about -0.158. */
                z = z * 1664525u + 1013904223u;
                x = 0.3f * ((float) (z >> 8) / 8388608.0f - 1.0f);
            }
            else
            {
                /* Time comes from the running frame count, so the saws continue without a jump
                   across block borders. */
                const double t = (double) pos / RATE;
                const double f[4] = {110.0, 164.8, 220.0, 277.2};
                double s = 0.0;
                for (int k = 0; k < 4; ++k) s += fmod(f[k] * t, 1.0) - 0.5;
                /* Four saws of -0.5 .. 0.5 sum to at most 2 in magnitude, and the level swings
                   between 0.2 and 1.0 twice a second, so x stays within 0.3. At t = 0, s is -2 and
                   x is -0.18. */
                x = (float) (0.15 * s * (0.6 + 0.4 * sin(2 * 3.14159265 * 2 * t)));
            }
            for (int c = 0; c < einZahl; ++c) ein[c][i] = x;
        }
        for (int a = 0; a < atomEinZahl; ++a)
        {
            atomEin[a].folge.atom.type = folgeTyp;
            /* A size covering the body alone means no events follow. */
            atomEin[a].folge.atom.size = sizeof(LV2_Atom_Sequence_Body);
            atomEin[a].folge.body.unit = atomEin[a].folge.body.pad = 0;
        }
        for (int a = 0; a < atomAusZahl; ++a)
        {
            atomAus[a].folge.atom.type = stueckTyp;
            /* Before the run, size tells the plug-in how much room it has, here 8192 - 8 = 8184
               bytes. The plug-in writes its own header over it, so it must be set again for each
               block. */
            atomAus[a].folge.atom.size = sizeof atomAus[a] - sizeof(LV2_Atom);
        }
        blockRechnen(instanz, BLOCK);
        for (int c = 0; c < ausZahl; ++c)
            for (int i = 0; i < BLOCK; ++i) quadrate += (double) aus[c][i] * aus[c][i];
    }
    lilv_instance_deactivate(instanz);
    lilv_instance_free(instanz);
    printf("%s: %d in, %d out, output RMS %.4f\n", argv[1], einZahl, ausZahl,
           sqrt(quadrate / ((double) pos * (ausZahl > 0 ? ausZahl : 1))));
    return 0;
}
