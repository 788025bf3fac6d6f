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

/* ---- Status dialog: template, the controls of its six views, strings ---- */
#define IDD_STATUS 102
/* Status message view. */
#define IDC_MSG_BANNER 377
#define IDC_MSG_PICTURE 210
#define IDC_MSG_TEXT 212
#define IDC_MSG_TITLE 384
#define IDC_MSG_TS_ICON 241
#define IDC_MSG_TS_BUTTON 215
#define IDC_MSG_DOCUMENT 307
#define IDC_MARK_MESSAGE_END 380
/* Progress view. */
#define IDC_PRG_BANNER 378
#define IDC_PRG_DOCUMENT 300
#define IDC_PRG_SHEETS 301
#define IDC_PRG_TIME 302
#define IDC_PRG_PRINTER 304
#define IDC_PRG_BAR 305
#define IDC_PRG_JOBINFO 306
#define IDC_PRG_CANCEL 308
#define IDC_PRG_PAUSE 309
#define IDC_PRG_LINK 389
#define IDC_MARK_PROGRESS_TOP 382
/* Support view. */
#define IDC_SUPPORT_BUTTON 386
#define IDC_MARK_SUPPORT_END 385
/* Ink tank view: meters 390-393, labels 359-362. */
#define IDC_TANK_METER_FIRST 390
#define IDC_TANK_LABEL_FIRST 359
#define IDC_TANK_CAPTION 311
#define IDC_TANK_DETAILS 30600
#define IDC_TANK_NOTE 30601
#define IDC_TANK_DETAIL_CAPTION 30602
#define IDC_MARK_TANK_END 381
#define IDC_MARK_TANK_DETAIL_END 30603
/* Button view (IDOK is its first button). */
#define IDC_BTN_SECOND 325
#define IDC_BTN_LINK 388
#define IDC_MARK_BUTTON_END 379
/* Tips view. */
#define IDC_TIP_CAPTION 317
#define IDC_TIP_TEXT 318
#define IDC_TIP_ICON 319
#define IDC_TIP_NEXT 320

/* Status dialog strings: media and paper captions, buttons 1600-1614, sheets
   (two integers), time (one integer each), the tips (count, ink tip pair,
   2300 + k with 2400 + k), cartridge lines, the button link, the remaining
   amount notes (30651 and 30654 take one integer). */
#define IDS_PAPER_SIZE 1500
#define IDS_MEDIA_TYPE 1560
#define IDS_BUTTON_FIRST 1600
#define IDS_JOB_RESUME 1602
#define IDS_JOB_PAUSE_RESUME 1603
#define IDS_SHEETS 1700
#define IDS_TIME_MINUTES 1702
#define IDS_TIME_SECONDS 1703
#define IDS_INK_TIP 2201
#define IDS_INK_TIP_PAIR 2202
#define IDS_TIP_COUNT 2203
#define IDS_TIP_FIRST 2300
#define IDS_TIP_PAIR_FIRST 2400
#define IDS_CARTRIDGE_FIRST 4150
#define IDS_BUTTON_LINK 31299
#define IDS_NOTE_FIRST 30650

/* Cartridge information dialog (template 106): per slot s = 0..3 an icon
   420 + s and the texts date 30615 + 5s, name 30616 + 5s, number 30618 + 5s
   and logo line 30619 + 5s; strings 30690-30696, cartridge numbers 30780 +
   k (black) and 30800 + k (colour); support button 386 and its strings. */
#define IDD_INK_INFO 106
#define IDC_INK_INFO_ICON_FIRST 420
#define IDC_INK_INFO_TEXT_FIRST 30615
#define IDS_CARTRIDGE_UNKNOWN 30690
#define IDS_CARTRIDGE_DATE 30691
#define IDS_CARTRIDGE_GENUINE 30692
#define IDS_CARTRIDGE_NOT_GENUINE 30694
#define IDS_CARTRIDGE_CSIC_AT 30696
#define IDS_CARTRIDGE_BLACK_FIRST 30780
#define IDS_CARTRIDGE_COLOR_FIRST 30800
#define IDC_SUPPORT 386
#define IDS_SUPPORT_OPEN_FAILED 1225
#define IDS_SUPPORT_CAPTION 1609
#define IDS_SUPPORT_QUESTION 1610
#define IDS_SUPPORT_QUESTION_CAPTION 1611

/* Status window: its system menu item (912-927 open the version dialog),
   the boxes of its start and the extra messages of a first communication
   error (machine values "RST_FREPLACE", "ERR_KXAPIINUSE", "ERR_OTHERS"). */
#define IDS_VERSION_MENU_ITEM 1131
#define IDS_WINDOW_TABLE_ERROR 1202
#define IDS_NO_INSTALL_PATH 1223
#define IDS_COMM_FILES_REPLACED 1233
#define IDS_COMM_LIBRARY_IN_USE 1234
#define IDS_COMM_OTHER_ERROR 1235

/* Version information dialog (template 104): the version texts and the two
   notices shown for a library without its environment entry point. */
#define IDD_VERSION 104
#define IDC_VER_ENVIRONMENT 1401
#define IDC_VER_OWN 1402
#define IDC_VER_PROFILE 1403
#define IDC_VER_LIBRARY 1404
#define IDC_VER_LIBRARY_VERSION 1405
#define IDC_VER_RECEIVER 1406
#define IDC_VER_NOTICE_FIRST 1407
#define IDC_VER_NOTICE_SECOND 1408

/* Tray program: the menu and the driver's items (captions are strings,
   pictures bitmaps of the same id). */
#define IDM_TRAY_MENU 801
#define IDC_TRAY_STATUS_WINDOW 900
#define IDC_TRAY_PREFERENCES 901
#define IDB_TRAY_ITEM_FIRST 920
#define IDB_TRAY_ITEM_COUNT 7
#define IDB_TRAY_ITEM_SIZE 16

/* Cartridge information: the slot icon of an ink, 779 (black) to 791. */
#define IDI_INK_SLOT_FIRST 779
#define IDI_INK_SLOT_LAST 791

#endif
