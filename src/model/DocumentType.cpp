/*
 * Hands out the project and composition document types, each built once as a function-local static
 * and returned by reference.
 */
#include "model/DocumentType.h"

namespace tv::model {

const DocumentType& projectDocumentType()
{
    static const DocumentType type{QStringLiteral("com.tessarovanta.tsvq"), QStringLiteral("tsvq")};
    return type;
}

const DocumentType& compositionDocumentType()
{
    static const DocumentType type{QStringLiteral("com.tessarovanta.tsvqc"), QStringLiteral("tsvqc")};
    return type;
}

}  // namespace tv::model
