// The quick-entry parsers as the item builders ask for them (km::model::INLParsers): each parser
// object forwards to the shared parser of the user's language. registerEnglishParsers() registers
// the English classes for "en" and this service in the model's slot; the program calls it at
// start-up.
#pragma once

#include "model/INLParsers.h"

#include <QString>
#include <QVariantMap>
#include <optional>

class NLParsersService : public km::model::INLParsers {
public:
    std::unique_ptr<km::model::NLParser> currentLanguageEventParser() override;
    std::unique_ptr<km::model::NLParser> currentLanguageTaskParser() override;

    static NLParsersService &shared();
    static void registerEnglishParsers();

    // While one lives, a parse of exactly this text by a parser of this kind answers the fields
    // given (what a summary of the text already found) instead of parsing again; the service's
    // parsers parse as usual again once it is gone.
    class Reuse {
    public:
        Reuse(bool task, const QString &text, const QVariantMap &fields);
        ~Reuse();
        Reuse(const Reuse &) = delete;
        Reuse &operator=(const Reuse &) = delete;
    };

    // The fields armed for the kind and text, if any.
    std::optional<QVariantMap> reusedFields(bool task, const QString &text) const;

private:
    struct Armed {
        bool task;
        QString text;
        QVariantMap fields;
    };
    std::optional<Armed> m_armed;
};
