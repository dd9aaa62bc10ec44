// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the language file: either it is refused whole, or its first seven lines are
// the seven texts.
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "files/encoding.h"
#include "files/loading.h"
#include "fuzz_files.h"
#include "texts/interface_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = fuzz::WriteScratch(QStringLiteral("varnoli.ini"), bytes);
    const auto texts = texts::ReadLanguageFile(path);
    const auto read = files::ReadTextFile(path);
    const auto* file = std::get_if<files::TextFile>(&read);
    if (texts.has_value() != (file != nullptr)) {
        std::abort();
    }
    if (!file) {
        return 0;
    }
    const auto line = [file](std::size_t index) {
        return index < file->document.size() ? files::FromUtf8(file->document[index]) : QString();
    };
    const QString all[] = {texts->dropPrompt,  texts->calibrateButton, texts->saveButton,
                           texts->mensajes[0], texts->mensajes[1],     texts->mensajes[2],
                           texts->optionItem};
    for (std::size_t i = 0; i < std::size(all); ++i) {
        if (all[i] != line(i)) {
            std::abort();
        }
    }
    return 0;
}
