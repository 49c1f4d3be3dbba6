// A drag source for the editor tests: drops a list of files on an X window through the
// window system's own drag-and-drop protocol (XDND), as a file manager does, and says on
// one JSON line what the target answered.
//
//   vyx-xdnd-quelle <window> <x> <y> [--innerste] [--pruefen] <path>...
//
// <window> is an X window id (decimal or 0x hex) or "wurzel" for the screen's root window;
// x and y are relative to it. The drop
// goes to the top-level window under that point, the window a file manager talks to;
// with --innerste it goes to the innermost drag-aware window there instead (the embedded
// window of another toolkit, reached directly). The answer names the window that took
// part ("ziel") and the innermost window shown at the point ("unter"). Exit code 0 when
// the exchange ran to its end (dropped or refused), 1 when it could not start or the
// target stopped answering. --pruefen only names those two windows and drops nothing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/select.h>

namespace
{
constexpr long protokoll = 5;            // the newest version this source speaks
constexpr int antwortSekunden = 60;      // a loaded machine's browser may answer late

struct Atome
{
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, uriList, copy, targets, eigen, wmState;
    explicit Atome(Display* d)
    {
        auto a = [d](const char* n) { return XInternAtom(d, n, False); };
        aware = a("XdndAware"); proxy = a("XdndProxy"); enter = a("XdndEnter"); position = a("XdndPosition");
        status = a("XdndStatus"); leave = a("XdndLeave"); drop = a("XdndDrop"); finished = a("XdndFinished");
        selection = a("XdndSelection"); uriList = a("text/uri-list"); copy = a("XdndActionCopy");
        targets = a("TARGETS"); eigen = a("VYX_ZEIT"); wmState = a("WM_STATE");
    }
};

std::string prozent(const std::string& pfad)
{
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : pfad)
    {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr)
            s += (char) c;
        else
        {
            s += '%';
            s += hex[c >> 4];
            s += hex[c & 15];
        }
    }
    return s;
}

// The property's first 32-bit item, or -1 without it.
long eintrag(Display* d, Window w, Atom name, Atom typ)
{
    Atom t = None;
    int format = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* daten = nullptr;
    long wert = -1;
    if (XGetWindowProperty(d, w, name, 0, 1, False, typ, &t, &format, &n, &rest, &daten) == Success && t == typ
        && format == 32 && n == 1)
        wert = (long) *reinterpret_cast<unsigned long*>(daten);
    if (daten != nullptr)
        XFree(daten);
    return wert;
}

bool hatEigenschaft(Display* d, Window w, Atom name)
{
    int n = 0;
    Atom* liste = XListProperties(d, w, &n);
    bool da = false;
    for (int i = 0; i < n; ++i)
        da = da || liste[i] == name;
    if (liste != nullptr)
        XFree(liste);
    return da;
}

// The mapped child of w whose area holds the root point, topmost first; None without one.
Window kindBei(Display* d, Window w, int rx, int ry)
{
    Window wurzel, eltern, *kinder = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &wurzel, &eltern, &kinder, &n))
        return None;
    Window treffer = None;
    for (int i = (int) n - 1; i >= 0 && treffer == None; --i)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, kinder[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        int x = 0, y = 0;
        Window egal;
        XTranslateCoordinates(d, kinder[i], a.root, 0, 0, &x, &y, &egal);
        if (rx >= x && ry >= y && rx < x + a.width && ry < y + a.height)
            treffer = kinder[i];
    }
    if (kinder != nullptr)
        XFree(kinder);
    return treffer;
}

// The window a drop at the root point is meant for: the top-level window there (the one
// the window manager marked, when one runs), or the innermost drag-aware window on the way.
Window zielFinden(Display* d, const Atome& at, int rx, int ry, bool innerste)
{
    Window w = kindBei(d, DefaultRootWindow(d), rx, ry), gefunden = None;
    const Window oben = w;
    for (; w != None; w = kindBei(d, w, rx, ry))
    {
        if (innerste ? hatEigenschaft(d, w, at.aware) : hatEigenschaft(d, w, at.wmState))
            gefunden = w;
        if (!innerste && gefunden != None)
            break;
    }
    return gefunden != None ? gefunden : (innerste ? None : oben);
}

long zeitstempel(Display* d, Window w, const Atome& at)
{
    // A real server time: the selection and the drop carry it, and a target compares them.
    XChangeProperty(d, w, at.eigen, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    do
        XWindowEvent(d, w, PropertyChangeMask, &e);
    while (e.type != PropertyNotify);
    return (long) e.xproperty.time;
}

struct Quelle
{
    Display* d;
    const Atome& at;
    Window eigen, ziel, postfach;   // the message goes to postfach (a proxy, or the target)
    std::string liste;
    long zeit = 0;
    bool abgeholt = false;

    void senden(Atom typ, long l1, long l2, long l3, long l4)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = ziel;
        e.xclient.message_type = typ;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) eigen;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, postfach, False, NoEventMask, &e);
        XFlush(d);
    }

    // The target asks for the list (at a position already, or at the drop): it is written to
    // the property the target named, and the target is told.
    void anfrage(const XSelectionRequestEvent& r)
    {
        XEvent antwort{};
        antwort.xselection.type = SelectionNotify;
        antwort.xselection.display = d;
        antwort.xselection.requestor = r.requestor;
        antwort.xselection.selection = r.selection;
        antwort.xselection.target = r.target;
        antwort.xselection.time = r.time;
        const Atom wohin = r.property != None ? r.property : r.target;
        antwort.xselection.property = None;
        if (r.selection == at.selection && r.target == at.uriList)
        {
            XChangeProperty(d, r.requestor, wohin, at.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(liste.data()), (int) liste.size());
            antwort.xselection.property = wohin;
            abgeholt = true;
        }
        else if (r.selection == at.selection && r.target == at.targets)
        {
            const Atom arten[] = {at.targets, at.uriList};
            XChangeProperty(d, r.requestor, wohin, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(arten), 2);
            antwort.xselection.property = wohin;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &antwort);
        XFlush(d);
    }

    // Serves the selection until a client message of the kind comes from the target, or
    // the time is up.
    bool warte(Atom typ, XClientMessageEvent& aus)
    {
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(antwortSekunden);
        while (std::chrono::steady_clock::now() < ende)
        {
            while (XPending(d) > 0)
            {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest)
                    anfrage(e.xselectionrequest);
                else if (e.type == ClientMessage && e.xclient.message_type == typ)
                {
                    aus = e.xclient;
                    return true;
                }
            }
            // Woken by the connection or after a short while, whichever comes first.
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(ConnectionNumber(d), &fds);
            timeval tv{0, 50000};
            select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
        }
        return false;
    }
};

std::string atomName(Display* d, Atom a)
{
    if (a == None)
        return "";
    char* n = XGetAtomName(d, a);
    std::string s = n != nullptr ? n : "";
    if (n != nullptr)
        XFree(n);
    return s;
}

int fehler(const std::string& was)
{
    std::printf("{\"fehler\":\"%s\"}\n", was.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> pfade;
    bool innerste = false, pruefen = false;
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--innerste") == 0)
            innerste = true;
        else if (std::strcmp(argv[i], "--pruefen") == 0)
            pruefen = true;
        else
            pfade.emplace_back(argv[i]);
    }
    if (argc < 4 || (pfade.empty() && !pruefen))
    {
        std::fprintf(stderr, "usage: vyx-xdnd-quelle <window> <x> <y> [--innerste] [--pruefen] <path>...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return fehler("no X display");
    const Atome at(d);
    const Window fenster = std::strcmp(argv[1], "wurzel") == 0 ? DefaultRootWindow(d) : (Window) std::strtoul(argv[1], nullptr, 0);
    int rx = 0, ry = 0;
    Window egal;
    if (!XTranslateCoordinates(d, fenster, DefaultRootWindow(d), std::atoi(argv[2]), std::atoi(argv[3]), &rx, &ry, &egal))
        return fehler("no such window");

    Quelle q{d, at, XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0), None, None, {}};
    XSelectInput(d, q.eigen, PropertyChangeMask);
    for (const auto& p : pfade)
        q.liste += "file://" + prozent(p) + "\r\n";
    q.ziel = zielFinden(d, at, rx, ry, innerste);
    // The innermost window shown at the point, whether it takes drops or not.
    Window unter = DefaultRootWindow(d);
    for (Window k; (k = kindBei(d, unter, rx, ry)) != None;)
        unter = k;
    if (pruefen)
    {
        std::printf("{\"ziel\":\"%lu\",\"unter\":\"%lu\"}\n", (unsigned long) q.ziel, (unsigned long) unter);
        XCloseDisplay(d);
        return 0;
    }
    if (q.ziel == None)
        return fehler("no window takes drops there");
    // A proxy named by the target answers for it when it names itself too.
    q.postfach = q.ziel;
    const long proxy = eintrag(d, q.ziel, at.proxy, XA_WINDOW);
    if (proxy > 0 && eintrag(d, (Window) proxy, at.proxy, XA_WINDOW) == proxy)
        q.postfach = (Window) proxy;
    const long ihre = eintrag(d, q.postfach, at.aware, XA_ATOM);
    if (ihre < 3)
        return fehler("the window under the point does not take drops");
    const long version = ihre < protokoll ? ihre : protokoll;

    q.zeit = zeitstempel(d, q.eigen, at);
    XSetSelectionOwner(d, at.selection, q.eigen, (Time) q.zeit);
    if (XGetSelectionOwner(d, at.selection) != q.eigen)
        return fehler("cannot own the drag selection");

    // In at the window's edge, then on to the point, as a hand would move.
    q.senden(at.enter, version << 24, (long) at.uriList, None, None);
    XClientMessageEvent st{};
    bool angenommen = false;
    Atom aktion = None;
    const int wege[2][2] = {{rx - 1, ry - 1}, {rx, ry}};
    for (const auto& w : wege)
    {
        q.senden(at.position, 0, ((long) w[0] << 16) | (w[1] & 0xffff), q.zeit, (long) at.copy);
        if (!q.warte(at.status, st))
            return fehler("the target did not answer a position");
        angenommen = (st.data.l[1] & 1) != 0;
        aktion = (Atom) st.data.l[4];
    }
    std::string ergebnis = "{\"ziel\":\"" + std::to_string(q.ziel) + "\",\"unter\":\"" + std::to_string(unter)
                         + "\",\"oben\":" + (q.ziel == kindBei(d, DefaultRootWindow(d), rx, ry) ? "true" : "false")
                         + ",\"version\":" + std::to_string(version) + ",\"angenommen\":" + (angenommen ? "true" : "false")
                         + ",\"aktion\":\"" + atomName(d, aktion) + "\"";
    if (!angenommen)
    {
        q.senden(at.leave, 0, 0, 0, 0);
        std::printf("%s,\"abgeholt\":%s}\n", ergebnis.c_str(), q.abgeholt ? "true" : "false");
        XCloseDisplay(d);
        return 0;
    }
    q.senden(at.drop, 0, q.zeit, 0, 0);
    XClientMessageEvent fertig{};
    if (!q.warte(at.finished, fertig))
        return fehler("the target did not finish the drop");
    const bool erfolg = version < 5 || (fertig.data.l[1] & 1) != 0;
    std::printf("%s,\"abgeholt\":%s,\"erfolg\":%s}\n", ergebnis.c_str(), q.abgeholt ? "true" : "false", erfolg ? "true" : "false");
    XCloseDisplay(d);
    return 0;
}
