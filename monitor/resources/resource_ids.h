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

/* ---- UI resource module (stand-in and contract): pictures, sounds, help ---- */

/* Product title of message boxes and windows. */
#define IDS_PRODUCT_TITLE 1100

/* Status pictures, 111 x 88: picture 210 shows the bitmap named by the
   display row's icon id, the progress view the printer frames. */
#define IDB_STATUS_WARNING 510
#define IDB_STATUS_NORMAL 511
#define IDB_STATUS_ERROR 512
#define IDB_PICTURE_COMM_ERROR 750
#define IDB_PICTURE_PAPER_OUT 752
#define IDB_PICTURE_ATTENTION 758
#define IDB_PICTURE_READY 759
#define IDB_PICTURE_INK 760
#define IDB_PICTURE_INK_LOW 761
#define IDB_PRINTER_FRAME_FIRST 589 /* frames 589, 590, 591 */
#define IDB_PRINTER_FRAME_COUNT 3
#define IDB_STATUS_WIDTH 111
#define IDB_STATUS_HEIGHT 88
/* Picture 377 and 378: 120 x 42. */
#define IDB_BANNER 595
#define IDB_BANNER_WIDTH 120
#define IDB_BANNER_HEIGHT 42

/* Blinking overlays over picture 210: icons of 111 x 88. */
#define IDI_OVERLAY_INK 770
#define IDI_OVERLAY_INK_RETURN 771

/* Icons, 16 x 16 and 32 x 32: status window, trouble-shooting, paused job
   badge; the tray icons 700-702 and the window icon also come from the
   bitmap module. */
#define IDI_STATUS_WINDOW 621
#define IDI_TROUBLE_SHOOTING 631
#define IDI_PAUSED_BADGE 640
#define IDI_TRAY_FIRST 700 /* icons 700, 701, 702 */
#define IDI_TRAY_COUNT 3

/* Sounds of the status rows (WAVE resources). */
#define IDW_SOUND_CARTRIDGE 16001
#define IDW_SOUND_PAPER_OUT 16003
#define IDW_SOUND_INK_LOW 16007
#define IDW_SOUND_INK_OUT 16008
#define IDW_SOUND_COMM_ERROR 16009
#define IDW_SOUND_ERROR 16010
#define IDW_SOUND_NOTICE 16011

/* Help resources (IDR_HELP_PAGES_BASE + trouble-shooting number), their page
   texts and their frames (160 x 120, consecutive ids per animated page). */
#define IDR_HELP_GENERAL 11010
#define IDR_HELP_INK 11011
#define IDR_HELP_PAPER_OUT 11012
#define IDS_HELP_GENERAL_FIRST 11100 /* 2 pages */
#define IDS_HELP_INK_FIRST 11110     /* 3 pages */
#define IDS_HELP_PAPER_FIRST 11120   /* 4 pages */
#define IDB_HELP_GENERAL_FRAMES 11200 /* 2 frames */
#define IDB_HELP_INK_FRAMES 11210     /* 3 frames */
#define IDB_HELP_INK_STILL 11213
#define IDB_HELP_PAPER_STILL 11220
#define IDB_HELP_PAPER_FRAMES 11221 /* 2 frames */
#define IDB_HELP_PAPER_LAST 11223
#define IDB_HELP_WIDTH 160
#define IDB_HELP_HEIGHT 120

/* Gauge icon size. */
#define IDI_GAUGE_SIZE 32

/* Bitmap module: the first picture it carried. */
#define IDB_BITMAP_MODULE_INK 100

/* Tray program: the menu and the driver's items (captions are strings,
   pictures bitmaps of the same id). */
#define IDM_TRAY_MENU 801
#define IDC_TRAY_STATUS_WINDOW 900
#define IDC_TRAY_PREFERENCES 901
#define IDB_TRAY_ITEM_FIRST 920
#define IDB_TRAY_ITEM_COUNT 7
#define IDB_TRAY_ITEM_SIZE 16

#endif
