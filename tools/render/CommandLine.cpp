#include "CommandLine.h"

#include "NumberText.h"

#include <functional>
#include <map>

namespace vyxrender
{

namespace
{
    using Mode = RenderOptions::Mode;

    class Parser
    {
    public:
        explicit Parser(const std::vector<std::string>& a) : args(a) {}

        CommandLine::Result run()
        {
            for (pos = 0; pos < args.size() && error.empty(); ++pos)
                one(args[pos]);
            if (error.empty())
                check();
            return { opts, error };
        }

    private:
        const std::vector<std::string>& args;
        size_t pos = 0;
        RenderOptions opts;
        std::string error;
        bool modeSet = false;

        void fail(const std::string& text)
        {
            if (error.empty())
                error = text;
        }

        // The value that follows an option, or an error naming the option.
        std::string value(const std::string& option)
        {
            if (pos + 1 >= args.size())
            {
                fail("option " + option + " needs a value");
                return {};
            }
            return args[++pos];
        }

        double number(const std::string& option, double low, double high)
        {
            const auto text = value(option);
            if (! error.empty())
                return low;
            const auto v = NumberText::parseDouble(text);
            if (! v || *v < low || *v > high)
            {
                fail("option " + option + ": '" + text + "' is not a number from "
                     + NumberText::format(low, 0) + " to " + NumberText::format(high, 0));
                return low;
            }
            return *v;
        }

        int integer(const std::string& option, long long low, long long high)
        {
            const auto text = value(option);
            if (! error.empty())
                return static_cast<int>(low);
            const auto v = NumberText::parseInteger(text);
            if (! v || *v < low || *v > high)
            {
                fail("option " + option + ": '" + text + "' is not a whole number from "
                     + std::to_string(low) + " to " + std::to_string(high));
                return static_cast<int>(low);
            }
            return static_cast<int>(*v);
        }

        void mode(Mode m, const std::string& option)
        {
            if (modeSet && opts.mode != m)
                fail("option " + option + " cannot be combined with the other mode options");
            opts.mode = m;
            modeSet = true;
        }

        void paramSetting(const std::string& option, bool byText)
        {
            const auto text = value(option);
            if (! error.empty())
                return;
            const auto eq = text.find('=');
            if (eq == std::string::npos || eq == 0)
            {
                fail("option " + option + " expects id=value, got '" + text + "'");
                return;
            }
            RenderOptions::ParamSetting s { text.substr(0, eq), text.substr(eq + 1), byText };
            if (! byText)
            {
                const auto v = NumberText::parseDouble(s.value);
                if (! v || *v < 0.0 || *v > 1.0)
                {
                    fail("option " + option + ": '" + s.value + "' is not a normalised value from 0 to 1");
                    return;
                }
            }
            opts.params.push_back(std::move(s));
        }

        void signature()
        {
            const auto text = value("--sig");
            if (! error.empty())
                return;
            const auto slash = text.find('/');
            const auto n = slash == std::string::npos ? std::nullopt : NumberText::parseInteger(text.substr(0, slash));
            const auto d = slash == std::string::npos ? std::nullopt : NumberText::parseInteger(text.substr(slash + 1));
            const bool powerOfTwo = d && *d > 0 && (*d & (*d - 1)) == 0;
            if (! n || *n < 1 || *n > 64 || ! powerOfTwo || *d > 64)
            {
                fail("option --sig expects a time signature such as 3/4, got '" + text + "'");
                return;
            }
            opts.sigNumerator = static_cast<int>(*n);
            opts.sigDenominator = static_cast<int>(*d);
        }

        void loop()
        {
            const auto text = value("--loop");
            if (! error.empty())
                return;
            const auto colon = text.find(':');
            const auto a = colon == std::string::npos ? std::nullopt : NumberText::parseDouble(text.substr(0, colon));
            const auto b = colon == std::string::npos ? std::nullopt : NumberText::parseDouble(text.substr(colon + 1));
            if (! a || ! b || *a < 0.0 || *b <= *a)
            {
                fail("option --loop expects start:end in quarter notes with start < end, got '" + text + "'");
                return;
            }
            opts.loop = std::make_pair(*a, *b);
        }

        void one(const std::string& arg)
        {
            const std::map<std::string, std::function<void()>> table {
                { "--help",      [&] { mode(Mode::help, arg); } },
                { "-h",          [&] { mode(Mode::help, arg); } },
                { "--info",      [&] { mode(Mode::info, arg); opts.plugin = value(arg); } },
                { "--plugin",    [&] { opts.plugin = value(arg); } },
                { "--demo",      [&] { mode(Mode::demo, arg); opts.demoDir = value(arg); } },
                { "--editor",    [&] { mode(Mode::editor, arg); opts.editorSeconds = number(arg, 0.1, 600.0); } },
                { "--screenshot",[&] { opts.screenshot = value(arg); } },
                { "--editor-requests", [&] { opts.editorRequests = value(arg); } },
                { "--when-shown", [&] { opts.editorSettle = number(arg, 0.0, 60.0); } },
                { "--until-input-ends", [&] { opts.untilInputEnds = true; } },
                { "--json",      [&] { opts.json = true; } },
                { "--all-params",[&] { opts.allParams = true; } },
                { "--program",   [&] { opts.program = integer(arg, 0, 100000); } },
                { "--load-state",[&] { opts.loadState = value(arg); } },
                { "--save-state",[&] { opts.saveState = value(arg); } },
                { "--param",     [&] { paramSetting(arg, false); } },
                { "--param-text",[&] { paramSetting(arg, true); } },
                { "--notes",     [&] { opts.notesFile = value(arg); } },
                { "--midi",      [&] { opts.midiFile = value(arg); } },
                { "--in",        [&] { opts.inputAudio = value(arg); } },
                { "--tempo",     [&] { opts.tempo = number(arg, 1.0, 999.0); } },
                { "--play",      [&] { opts.playing = true; } },
                { "--ppq",       [&] { opts.startPpq = number(arg, 0.0, 1.0e7); } },
                { "--sig",       [&] { signature(); } },
                { "--loop",      [&] { loop(); } },
                { "--stop",      [&] { opts.stopPpq = number(arg, 0.0, 1.0e7); } },
                { "--rate",      [&] { opts.sampleRate = number(arg, 8000.0, 384000.0); } },
                { "--block",     [&] { opts.blockSize = integer(arg, 1, 8192); } },
                { "--seconds",   [&] { opts.seconds = number(arg, 0.0, 3600.0); } },
                { "--out",       [&] { opts.outFile = value(arg); } },
                { "--bits",      [&] { opts.bits = integer(arg, 16, 32); } },
                { "--midi-out",  [&] { opts.midiOutFile = value(arg); } },
                { "--midi-list", [&] { opts.midiListFile = value(arg); } },
                { "--fail-on-nonfinite", [&] { opts.failOnNonFinite = true; } },
                { "--realtime",  [&] { opts.realtime = true; } },
            };

            if (const auto it = table.find(arg); it != table.end())
            {
                it->second();
                return;
            }
            if (! arg.empty() && arg.front() == '-')
            {
                fail("unknown option '" + arg + "' (see --help)");
                return;
            }
            if (! opts.plugin.empty())
            {
                fail("unexpected argument '" + arg + "' (the plug-in is already " + opts.plugin + ")");
                return;
            }
            opts.plugin = arg;
        }

        void check()
        {
            if (opts.mode == Mode::help)
                return;
            if (opts.plugin.empty())
                fail(opts.mode == Mode::demo ? "option --demo needs --plugin <bundle>"
                                             : "no plug-in given (a .vst3 bundle; see --help)");
            else if (opts.bits != 16 && opts.bits != 24 && opts.bits != 32)
                fail("option --bits must be 16, 24 or 32");
            else if (! opts.notesFile.empty() && ! opts.midiFile.empty())
                fail("options --notes and --midi cannot be used together");
            else if (! opts.screenshot.empty() && opts.mode != Mode::editor)
                fail("option --screenshot needs --editor <seconds>");
            else if (opts.editorSettle >= 0.0 && opts.mode != Mode::editor)
                fail("option --when-shown needs --editor <seconds>");
            else if (opts.untilInputEnds && (opts.mode != Mode::editor || ! opts.editorRequests.empty()))
                fail("option --until-input-ends needs --editor <seconds>, without --editor-requests");
            else if (! opts.editorRequests.empty() && opts.mode != Mode::editor)
                fail("option --editor-requests needs --editor <seconds>");
            else if (! opts.editorRequests.empty() && (! opts.screenshot.empty() || ! opts.loadState.empty()))
                fail("option --editor-requests names each state and picture itself, without --load-state or --screenshot");
            else if (opts.mode == Mode::demo && opts.outFile.empty())
                fail("option --demo needs --out <file.wav>");
        }
    };
}

CommandLine::Result CommandLine::parse(const std::vector<std::string>& args)
{
    return Parser(args).run();
}

} // namespace vyxrender
