/*
 * Holds the list of export formats and the two lookups over it, by a format's name and by the C
 * number type. The float and fixed-point C exports are reached by number type only and stay out of
 * the list.
 */
#include "io/export/ExportFormat.hpp"

namespace fuzzytune {

// Defined each in the format's own file (CExport.cpp, FllExport.cpp, ...).
extern const ExportFormat kCExport;
// A const object at namespace scope is private to its source file unless declared extern, so the
// definitions carry the word too.
extern const ExportFormat kFllExport;
extern const ExportFormat kFisExport;
extern const ExportFormat kFclExport;
extern const ExportFormat kFuzzyliteFclExport;
extern const ExportFormat kCFloatExport;
extern const ExportFormat kCQ15Export;
extern const ExportFormat kCQ31Export;

const std::vector<const ExportFormat*>& export_formats() {
    // Stores addresses only, so the list does not depend on the formats being initialised first.
    static const std::vector<const ExportFormat*> formats = {&kCExport, &kFllExport, &kFisExport, &kFclExport,
                                                                 &kFuzzyliteFclExport};
    return formats;
}

const ExportFormat* find_c_export(const std::string& type) {
    const std::pair<const char*, const ExportFormat*> types[] = {
        {"double", &kCExport}, {"float", &kCFloatExport}, {"q15", &kCQ15Export}, {"q31", &kCQ31Export}};
    for (const auto& [name, format] : types) {
        if (type == name) {
            return format;
        }
    }
    return nullptr;
}

const char* c_export_types() { return "double, float, q15 or q31"; }

const ExportFormat* find_export_format(const std::string& name) {
    for (const ExportFormat* format : export_formats()) {
        if (name == format->name) {
            return format;
        }
    }
    return nullptr;
}

}  // namespace fuzzytune
