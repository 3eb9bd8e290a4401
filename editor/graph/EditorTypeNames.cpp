/*
 * Builds a name that reads as the editor class but is looked up by the runtime class's identifier.
 */
#include "editor/graph/EditorTypeNames.h"

kxTypeName EditorTypeName(const char* editorClass, const char* runtimeClass)
{
    kxTypeName typeName(editorClass);
    typeName.id = HashTypeName(runtimeClass);
    return typeName;
}
