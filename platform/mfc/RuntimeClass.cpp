/*
 * Answers type questions by walking from a class's record to its base's until CObject, whose
 * missing base function ends the chain.
 */
#include "mfc/RuntimeClass.h"

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* baseClass) const
{
    for (const CRuntimeClass* current = this; current != nullptr;
         current = current->m_pfnGetBaseClass != nullptr ? current->m_pfnGetBaseClass() : nullptr)
    {
        // Records are compared by address, not by name, so each class needs exactly one; a null
        // baseClass is never matched and gives false.
        if (current == baseClass)
            return true;
    }
    return false;
}

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}
