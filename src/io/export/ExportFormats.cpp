#include "io/export/ExportFormat.hpp"

namespace fuzzytune {

// Defined each in the format's own file (CExport.cpp, FllExport.cpp, ...).
extern const ExportFormat kCExport;
extern const ExportFormat kFllExport;
extern const ExportFormat kFisExport;
extern const ExportFormat kFclExport;
extern const ExportFormat kFuzzyliteFclExport;

const std::vector<const ExportFormat*>& export_formats() {
    static const std::vector<const ExportFormat*> formats = {&kCExport, &kFllExport, &kFisExport, &kFclExport,
                                                                 &kFuzzyliteFclExport};
    return formats;
}

const ExportFormat* find_export_format(const std::string& name) {
    for (const ExportFormat* format : export_formats()) {
        if (name == format->name) {
            return format;
        }
    }
    return nullptr;
}

}  // namespace fuzzytune
