/*
 * Gives each class one static record that holds its name, size, creation function and a way to its
 * base's record. The DECLARE macros go into the class body and the IMPLEMENT macros into one
 * source file. GetRuntimeClass is virtual, so IsKindOf starts from the object's actual class even
 * when called through a CObject pointer.
 */
#pragma once

// Run-time class information and dynamic creation, shaped like MFC's: a class declared with
// DECLARE_DYNCREATE and defined with IMPLEMENT_DYNCREATE can be created from its CRuntimeClass
// (RUNTIME_CLASS(name)->CreateObject()) and tested with IsKindOf.

#include "win32/Types.h"

class CObject;

struct CRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)(); ///< null for a class without dynamic creation
    // Null in CObject's record, where the chain ends.
    const CRuntimeClass* (*m_pfnGetBaseClass)();

    /// A new object of the class (owned by the caller); null when the class has no dynamic
    /// creation.
    CObject* CreateObject() const;
    // True for the class itself as well as for its direct and indirect bases.
    bool IsDerivedFrom(const CRuntimeClass* baseClass) const;
};

class CObject
{
public:
    // Lets the owner of an object from CreateObject delete it through the CObject pointer.
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* runtimeClass) const;

    static const CRuntimeClass classCObject;
    static const CRuntimeClass* _GetBaseClass() { return nullptr; }

protected:
    // Protected, so a bare CObject can be neither made nor copied on its own, just as part of a
    // derived object.
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// RUNTIME_CLASS(CFrameWnd) becomes (&CFrameWnd::classCFrameWnd). The name is pasted into an
// identifier, so it must be written without a namespace.
#define RUNTIME_CLASS(className) (&className::class##className)

// Leaves the access level at public for whatever follows in the class.
#define DECLARE_DYNAMIC(className)                                                                 \
public:                                                                                            \
    static const CRuntimeClass class##className;                                                   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(className)                                                               \
    DECLARE_DYNAMIC(className)                                                                     \
    static CObject* CreateObject();

// The class must be complete here, as its size is taken.
#define PX_IMPLEMENT_RUNTIMECLASS(className, baseClassName, createFunction)                        \
    const CRuntimeClass className::class##className = {                                            \
        #className, static_cast<int>(sizeof(className)), 0xFFFF, createFunction,                   \
        []() -> const CRuntimeClass* { return RUNTIME_CLASS(baseClassName); }};                    \
    const CRuntimeClass* className::GetRuntimeClass() const                                        \
    {                                                                                              \
        return RUNTIME_CLASS(className);                                                           \
    }

// The null creation function makes CRuntimeClass::CreateObject return null.
#define IMPLEMENT_DYNAMIC(className, baseClassName)                                                \
    PX_IMPLEMENT_RUNTIMECLASS(className, baseClassName, nullptr)

// Needs a class that is not abstract and can be constructed without arguments.
#define IMPLEMENT_DYNCREATE(className, baseClassName)                                              \
    CObject* className::CreateObject()                                                             \
    {                                                                                              \
        return new className;                                                                      \
    }                                                                                              \
    PX_IMPLEMENT_RUNTIMECLASS(className, baseClassName, &className::CreateObject)
