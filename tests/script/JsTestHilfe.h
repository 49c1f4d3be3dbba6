/*
 * Gives each test a fresh context group with one context and wraps the engine calls that the tests
 * repeat. The usual path is evalText(), which runs a script through eval() and turns the result or
 * the thrown value into a string with text(). The handles gruppe and ctx are set by SetUp and
 * given back by TearDown, so a derived fixture that overrides either one has to call the version
 * here as well.
 */
#pragma once
// Small helpers for the script runtime tests: one group with one context, evaluation
// with the thrown value captured, and text conversion.

#include "JsKontext.h"
#include "jsersatz.h"

#include <gtest/gtest.h>

#include <string>

struct JsText
{
    explicit JsText(const char* t) : s(JSStringCreateWithUTF8CString(t)) {}
    explicit JsText(const std::string& t) : s(JSStringCreateWithUTF8CString(t.c_str())) {}
    ~JsText() { JSStringRelease(s); }
    // The destructor releases s, so a copy would release the same string twice.
    JsText(const JsText&) = delete;
    JsText& operator=(const JsText&) = delete;
    JSStringRef s;
};

class JsUmgebung : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gruppe = JSContextGroupCreate();
        ctx = JSGlobalContextCreateInGroup(gruppe, nullptr);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        JSGlobalContextRelease(ctx);
        JSContextGroupRelease(gruppe);
    }

public:
    JSValueRef eval(const std::string& code, JSValueRef* ausnahme = nullptr)
    {
        JsText t(code);
        return JSEvaluateScript(ctx, t.s, 0, nullptr, 1, ausnahme);
    }

    // The text of a value; "<null>" when the conversion fails.
    std::string text(JSValueRef v)
    {
        JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
        if (!s)
            return "<null>";
        std::string r = vyxvst::jsStringText(s);
        JSStringRelease(s);
        return r;
    }

    std::string evalText(const std::string& code)
    {
        // Starts at 0 so that a nonzero value afterwards means the script threw. The prefix keeps
        // the two outcomes apart: returning 'x' gives "x", throwing it gives "throw x".
        JSValueRef ausnahme = 0;
        const JSValueRef v = eval(code, &ausnahme);
        return ausnahme ? "throw " + text(ausnahme) : text(v);
    }

    JSValueRef global() { return JSContextGetGlobalObject(ctx); }

    JSValueRef property(JSValueRef objekt, const char* name)
    {
        JsText n(name);
        return JSObjectGetProperty(ctx, objekt, n.s, nullptr);
    }

    void setze(JSValueRef objekt, const char* name, JSValueRef wert, JSPropertyAttributes a = 0,
               JSValueRef* ausnahme = nullptr)
    {
        JsText n(name);
        JSObjectSetProperty(ctx, objekt, n.s, wert, a, ausnahme);
    }

    JSContextGroupRef gruppe = nullptr;
    JSGlobalContextRef ctx = nullptr;
};
