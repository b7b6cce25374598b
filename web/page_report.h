// The report the page shows of one file: d88info's JSON document, made by
// the same reader and catalogue as d88info and d88cut.

#ifndef D88_WEB_PAGE_REPORT_H_
#define D88_WEB_PAGE_REPORT_H_

#include <string>

// The JSON document ({"files": [...]}) for the file `path`.
std::string PageReportJson(const char* path);

#endif  // D88_WEB_PAGE_REPORT_H_
