/*
 * Turns finished folder verdicts into output text, either readable lines for one folder or a JSON
 * object for the whole run. Both functions only build strings, so printing is left to the caller,
 * and neither changes a verdict.
 */
#include "tools/verify/VerdictReport.h"

#include <algorithm>

#include "tools/common/JsonString.h"

namespace verify {

std::string verdictLines(const FolderVerdict& folder) {
    const CaptureVerdict& verdict = folder.verdict;
    if (!verdict.consistent) {
        std::string text = folder.folder + ": not consistent\n";
        for (const std::string& problem : verdict.problems) text += "  " + problem + "\n";
        return text;
    }
    // A count of 0 stands for a capture that is not in strips, so the phrase is left out.
    const std::string strips = verdict.strips > 0 ? " in " + std::to_string(verdict.strips) + " strips" : "";
    std::string text =
        folder.folder + ": " + (verdict.byManifest ? "consistent, every file matches its checksum" : "consistent") +
        ": a " + std::to_string(verdict.width) + " x " + std::to_string(verdict.height) + " capture" + strips + "\n";
    // Without a manifest a good verdict rests on less, and this extra line tells the reader so.
    if (!verdict.byManifest) text += std::string("  ") + unprovenWithoutManifest + "\n";
    return text;
}

std::string verdictsJson(const std::vector<FolderVerdict>& folders, const std::string& version) {
    // An empty list would count as consistent, since all_of is true for no elements.
    const bool all = std::all_of(folders.begin(), folders.end(),
                                 [](const FolderVerdict& folder) { return folder.verdict.consistent; });
    std::string text = "{\"program\": \"qbv-verify\", \"version\": " + toolcommon::jsonString(version) +
                       ", \"consistent\": " + (all ? "true" : "false") + ", \"folders\": [";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const CaptureVerdict& verdict = folders[i].verdict;
        // Sizes stay 0 when the record gave none; the JSON then says null, so that a reader does
        // not take 0 for a measured size.
        const bool sized = verdict.width > 0 && verdict.height > 0;
        text += i == 0 ? "" : ", ";
        text += "{\"folder\": ";
        // Folder names and problems go through jsonString because they can hold quotes or
        // backslashes, which would break the JSON.
        text += toolcommon::jsonString(folders[i].folder) +
                ", \"consistent\": " + (verdict.consistent ? "true" : "false") +
                ", \"by_manifest\": " + (verdict.byManifest ? "true" : "false") +
                ", \"width\": " + (sized ? std::to_string(verdict.width) : "null") +
                ", \"height\": " + (sized ? std::to_string(verdict.height) : "null") +
                ", \"strips\": " + std::to_string(verdict.strips) + ", \"problems\": [";
        for (std::size_t p = 0; p < verdict.problems.size(); ++p) {
            if (p > 0) text += ", ";
            text += toolcommon::jsonString(verdict.problems[p]);
        }
        text += "]}";
    }
    return text + "]}\n";
}

} // namespace verify
