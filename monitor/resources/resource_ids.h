/* Resource ids shared by the code and the resource scripts of the UI
   resource modules. Plain #defines only: windres reads this file too. */
#ifndef VRX_MONITOR_RESOURCES_RESOURCE_IDS_H
#define VRX_MONITOR_RESOURCES_RESOURCE_IDS_H

/* Help dialog (template, controls) and its pages: RCDATA base + trouble number. */
#define IDD_HELP 103
#define IDC_HELP_PICTURE 230
#define IDC_HELP_TEXT 231
#define IDC_HELP_BACK 232
#define IDC_HELP_NEXT 233
#define IDC_HELP_CLOSE 234
#define IDR_HELP_PAGES_BASE 11010

/* Ink meter marks: four sizes at base, +4, +8, +12 (largest first), each
   with its mask at id + 2. */
#define IDB_MARK_WARNING 15000
#define IDB_MARK_ERROR 15001
#define IDB_MARK_SIZE_STEP 4
#define IDB_MARK_MASK_OFFSET 2

/* Gauge icons. */
#define IDI_GAUGE_WARNING 15110
#define IDI_GAUGE_ERROR 15111

/* Remaining-ink gauge: the placeholder control it is created over (and its
   own control id). */
#define IDC_GAUGE_PLACEHOLDER 31002

#endif
