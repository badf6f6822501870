#pragma once
// The two document types of the program: a project ("tsvq", root
// ProjectData) and a stage composition ("tsvqc", root
// CompositionProjectData). The open panel for projects accepts only the
// project type. Any thread; the constants are made once, on first use.

#include <QString>

namespace tv::model {

struct DocumentType {
    QString identifier;     // uniform type identifier, e.g. "com.tessarovanta.tsvq"
    QString fileExtension;  // without the dot

    friend bool operator==(const DocumentType&, const DocumentType&) = default;
};

[[nodiscard]] const DocumentType& projectDocumentType();
[[nodiscard]] const DocumentType& compositionDocumentType();

}  // namespace tv::model
