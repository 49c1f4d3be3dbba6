/*
 * Declares the calls with which a C++ host runs scripts and lets scripts call back into it. A host
 * makes a group, then a context in it, and passes that context to the calls that evaluate text or
 * make, read and convert values. Script text and property names go in as JSStringRef, while values
 * cross as integer handles. Host code is reached the other way through the callback types, set in
 * a class definition or given to JSObjectMakeFunctionWithCallback.
 */
#pragma once
// jsersatz: the script interface of the system. It keeps the names, argument lists and
// handle types of the JavaScriptCore C API so script hosts read like ordinary JSC code,
// but runs on the embedded QuickJS engine. Only these functions reach the engine.
//
// Handle rules in short: a JSValueRef is a plain 64-bit integer (numbers and the five
// immediates need no engine at all). A returned heap handle stays valid until the second
// following outermost JSEvaluateScript/JSObjectCallAsFunction of its group begins (inside
// a native callback: until that callback returns); JSValueProtect keeps it longer.
// Failures go to the optional exception out-argument; functions then return 0/null/NaN.
// Concatenated strings always arrive as ordinary strings; big integers (the engine has
// them built in) arrive as the number nearest to their value.

#include <cstddef>
#include <cstdint>

// Object handles share this integer type, so the compiler accepts a number's handle where an
// object is expected; test with JSValueIsObject or convert with JSValueToObject first. An empty
// handle is written 0, as nullptr does not convert to an integer.
typedef std::uint64_t JSValueRef;
typedef std::uint64_t JSObjectRef;

typedef struct OpaqueJSContextGroup* JSContextGroupRef;
typedef struct OpaqueJSContext* JSGlobalContextRef;
typedef struct OpaqueJSContext* JSContextRef;
typedef struct OpaqueJSString* JSStringRef;
typedef struct OpaqueJSClass* JSClassRef;
typedef struct OpaqueJSPropertyNameAccumulator* JSPropertyNameAccumulatorRef;

// A plain unsigned, because joined flags give an integer that C++ does not turn back into an enum
// by itself: ReadOnly with DontDelete is 2 + 8 = 10.
typedef unsigned JSPropertyAttributes;
enum
{
    kJSPropertyAttributeNone = 0,
    kJSPropertyAttributeReadOnly = 1 << 1,
    kJSPropertyAttributeDontEnum = 1 << 2,
    kJSPropertyAttributeDontDelete = 1 << 3
};

typedef unsigned JSClassAttributes;
enum
{
    kJSClassAttributeNone = 0,
    kJSClassAttributeNoAutomaticPrototype = 1 << 1
};

// Numbered by position from 0, so an entry added anywhere but at the end shifts the later values.
typedef enum
{
    kJSTypeUndefined,
    kJSTypeNull,
    kJSTypeBoolean,
    kJSTypeNumber,
    kJSTypeString,
    kJSTypeObject,
    kJSTypeSymbol
} JSType;

// The ten real kinds run from 0 to 9. None is 10, so a zeroed variable means Int8Array, not the
// absence of an array.
typedef enum
{
    kJSTypedArrayTypeInt8Array = 0,
    kJSTypedArrayTypeInt16Array = 1,
    kJSTypedArrayTypeInt32Array = 2,
    kJSTypedArrayTypeUint8Array = 3,
    kJSTypedArrayTypeUint8ClampedArray = 4,
    kJSTypedArrayTypeUint16Array = 5,
    kJSTypedArrayTypeUint32Array = 6,
    kJSTypedArrayTypeFloat32Array = 7,
    kJSTypedArrayTypeFloat64Array = 8,
    kJSTypedArrayTypeArrayBuffer = 9,
    kJSTypedArrayTypeNone = 10
} JSTypedArrayType;

typedef void (*JSObjectInitializeCallback)(JSContextRef ctx, JSObjectRef object);
// No context is passed, so calls that need one, such as JSValueUnprotect, cannot be made from the
// argument alone. JSObjectGetPrivate needs only the object and can fetch the host data to free.
typedef void (*JSObjectFinalizeCallback)(JSObjectRef object);
typedef bool (*JSObjectHasPropertyCallback)(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName);
typedef JSValueRef (*JSObjectGetPropertyCallback)(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                                  JSValueRef* exception);
typedef bool (*JSObjectSetPropertyCallback)(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                            JSValueRef value, JSValueRef* exception);
typedef bool (*JSObjectDeletePropertyCallback)(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                               JSValueRef* exception);
typedef void (*JSObjectGetPropertyNamesCallback)(JSContextRef ctx, JSObjectRef object,
                                                 JSPropertyNameAccumulatorRef propertyNames);
// argumentCount is the sole bound of arguments, so test it before each read: with a count of 1,
// arguments[1] is out of range. Heap handles obtained during the callback end with it, so one kept
// in host data needs JSValueProtect.
typedef JSValueRef (*JSObjectCallAsFunctionCallback)(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                                     size_t argumentCount, const JSValueRef arguments[],
                                                     JSValueRef* exception);
typedef JSObjectRef (*JSObjectCallAsConstructorCallback)(JSContextRef ctx, JSObjectRef constructor,
                                                         size_t argumentCount, const JSValueRef arguments[],
                                                         JSValueRef* exception);
typedef bool (*JSObjectHasInstanceCallback)(JSContextRef ctx, JSObjectRef constructor, JSValueRef possibleInstance,
                                            JSValueRef* exception);
typedef JSValueRef (*JSObjectConvertToTypeCallback)(JSContextRef ctx, JSObjectRef object, JSType type,
                                                    JSValueRef* exception);
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
typedef void (*JSTypedArrayBytesDeallocator)(void* bytes, void* deallocatorContext);

typedef struct
{
    const char* name;
    JSObjectGetPropertyCallback getProperty;
    JSObjectSetPropertyCallback setProperty;
    JSPropertyAttributes attributes;
} JSStaticValue;

typedef struct
{
    const char* name;
    JSObjectCallAsFunctionCallback callAsFunction;
    JSPropertyAttributes attributes;
} JSStaticFunction;

// Only initialize, finalize, callAsFunction and callAsConstructor are supported; setting
// any of the property callbacks, static tables or a parent class ends the process.
typedef struct
{
    // The members follow the order of the JavaScriptCore struct, so a positional initializer
    // written for that API still fills the right ones. Moving a member would break such code.
    int version;
    JSClassAttributes attributes;
    const char* className;
    JSClassRef parentClass;
    const JSStaticValue* staticValues;
    const JSStaticFunction* staticFunctions;
    JSObjectInitializeCallback initialize;
    JSObjectFinalizeCallback finalize;
    JSObjectHasPropertyCallback hasProperty;
    JSObjectGetPropertyCallback getProperty;
    JSObjectSetPropertyCallback setProperty;
    JSObjectDeletePropertyCallback deleteProperty;
    JSObjectGetPropertyNamesCallback getPropertyNames;
    JSObjectCallAsFunctionCallback callAsFunction;
    JSObjectCallAsConstructorCallback callAsConstructor;
    JSObjectHasInstanceCallback hasInstance;
    JSObjectConvertToTypeCallback convertToType;
} JSClassDefinition;

// Copy this and set just the members needed; the unsupported ones then stay null, as they must.
extern const JSClassDefinition kJSClassDefinitionEmpty;

// Classes, groups and contexts
JSClassRef JSClassCreate(const JSClassDefinition* definition);
void JSClassRelease(JSClassRef jsClass);
JSContextGroupRef JSContextGroupCreate();
void JSContextGroupRelease(JSContextGroupRef group);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit, JSShouldTerminateCallback callback,
                                         void* context);
// Handle lifetimes are counted per group, so an outermost call in one context also ages the
// handles obtained through its sibling contexts.
JSGlobalContextRef JSGlobalContextCreateInGroup(JSContextGroupRef group, JSClassRef globalObjectClass);
void JSGlobalContextRelease(JSGlobalContextRef ctx);
JSObjectRef JSContextGetGlobalObject(JSContextRef ctx);

// Evaluation and calls
JSValueRef JSEvaluateScript(JSContextRef ctx, JSStringRef script, JSObjectRef thisObject, JSStringRef sourceURL,
                            int startingLineNumber, JSValueRef* exception);
// Counts as a step in the lifetime of handles when outermost: a result of call 1 is still valid
// during call 2 and ends when call 3 begins.
JSValueRef JSObjectCallAsFunction(JSContextRef ctx, JSObjectRef object, JSObjectRef thisObject, size_t argumentCount,
                                  const JSValueRef arguments[], JSValueRef* exception);

// Objects and properties
JSObjectRef JSObjectMake(JSContextRef ctx, JSClassRef jsClass, void* data);
JSObjectRef JSObjectMakeFunctionWithCallback(JSContextRef ctx, JSStringRef name,
                                             JSObjectCallAsFunctionCallback callAsFunction);
void* JSObjectGetPrivate(JSObjectRef object);
bool JSObjectIsFunction(JSContextRef ctx, JSObjectRef object);
JSValueRef JSObjectGetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef* exception);
JSValueRef JSObjectGetPropertyAtIndex(JSContextRef ctx, JSObjectRef object, unsigned propertyIndex,
                                      JSValueRef* exception);
// Each attribute bit takes a right away, so kJSPropertyAttributeNone gives a property that scripts
// can write, list and delete.
void JSObjectSetProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,
                         JSPropertyAttributes attributes, JSValueRef* exception);
JSObjectRef JSObjectMakeArray(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                              JSValueRef* exception);
JSObjectRef JSObjectMakeError(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],
                              JSValueRef* exception);

// Buffers and typed arrays
JSObjectRef JSObjectMakeArrayBufferWithBytesNoCopy(JSContextRef ctx, void* bytes, size_t byteLength,
                                                   JSTypedArrayBytesDeallocator bytesDeallocator,
                                                   void* deallocatorContext, JSValueRef* exception);
// byteLength counts bytes, not elements: 16 bytes make 4 elements of a Float32Array but 8 of an
// Int16Array. The memory is used in place, so it must outlive the call and be given up through
// bytesDeallocator.
JSObjectRef JSObjectMakeTypedArrayWithBytesNoCopy(JSContextRef ctx, JSTypedArrayType arrayType, void* bytes,
                                                  size_t byteLength, JSTypedArrayBytesDeallocator bytesDeallocator,
                                                  void* deallocatorContext, JSValueRef* exception);
void* JSObjectGetTypedArrayBytesPtr(JSContextRef ctx, JSObjectRef object, JSValueRef* exception);
size_t JSObjectGetTypedArrayLength(JSContextRef ctx, JSObjectRef object, JSValueRef* exception);
JSTypedArrayType JSValueGetTypedArrayType(JSContextRef ctx, JSValueRef value, JSValueRef* exception);

// Strings (always UTF-8 inside; may hold NUL bytes)
JSStringRef JSStringCreateWithUTF8CString(const char* string);
size_t JSStringGetMaximumUTF8CStringSize(JSStringRef string);
// Go by the returned count, not by strlen on the buffer, which stops at the first inner NUL: for
// the text a, NUL, b it would give 1.
size_t JSStringGetUTF8CString(JSStringRef string, char* buffer, size_t bufferSize);
void JSStringRelease(JSStringRef string);
JSValueRef JSValueMakeString(JSContextRef ctx, JSStringRef string);
JSStringRef JSValueToStringCopy(JSContextRef ctx, JSValueRef value, JSValueRef* exception);

// Values
JSValueRef JSValueMakeUndefined(JSContextRef ctx);
JSValueRef JSValueMakeBoolean(JSContextRef ctx, bool boolean);
// The number sits in the handle itself, so the result is no heap handle and needs no
// JSValueProtect.
JSValueRef JSValueMakeNumber(JSContextRef ctx, double number);
bool JSValueIsNumber(JSContextRef ctx, JSValueRef value);
bool JSValueIsObject(JSContextRef ctx, JSValueRef value);
// NaN can be a proper result as well as the sign of a failure, so only the exception argument
// tells the two apart.
double JSValueToNumber(JSContextRef ctx, JSValueRef value, JSValueRef* exception);
JSObjectRef JSValueToObject(JSContextRef ctx, JSValueRef value, JSValueRef* exception);
// Needed for a heap handle stored beyond its normal lifetime; pair it with JSValueUnprotect once
// the stored handle is dropped.
void JSValueProtect(JSContextRef ctx, JSValueRef value);
void JSValueUnprotect(JSContextRef ctx, JSValueRef value);
