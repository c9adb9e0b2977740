// Resource ids of the program: icons, logo, the main menu and its commands, the About box and the soft
// key-pads. Shared by Olvaren.rc and the code.
#pragma once

#define IDI_OLVAREN_LARGE 101
#define IDI_OLVAREN_SMALL 102
#define IDM_MAINMENU 103
#define IDD_ABOUT 104
#define IDB_LOGO 109
#define IDI_LAUNCH_FIRST 120      /* 120 + launcher entry index, to 129 */

#define IDC_ABOUT_RELEASE 1001
#define IDC_ABOUT_COPYRIGHT 1002

/* Menu commands */
#define CMD_LAUNCH_MENU 301
#define CMD_CYCLE_FONT 303
#define CMD_CUSTOM_CHARS 305
#define CMD_CALCULATOR 307
#define CMD_SECURITY 309
#define CMD_FONT_TOGGLE 312
#define CMD_FONT_COMMIT 314
#define CMD_EXIT 316
#define CMD_F1 325                /* F1 to F10: 325 to 343, odd */
#define CMD_F11 345               /* F11 to F20: 345 to 363, odd */
#define CMD_F21 365               /* F21 to F30: 365 to 383, odd */
#define CMD_M1 386                /* M1 to M10: 386 to 404, even */
#define CMD_PAN_UP 407            /* the twelve arrows: 407 to 429, odd */
#define CMD_ANSI_PASSWORD 442
#define CMD_VORN_RESET 447        /* Reset to Host Reset: 447 to 475, odd */
#define CMD_VORN_FIELD_MINUS 477
#define CMD_VORN_NEWLINE 479
#define CMD_VORN_ERASE_INPUT 481
#define CMD_ABOUT 501

/* Soft key-pads (dialogs) */
#define IDD_PAD_ROOT 140
#define IDD_PAD_MODE 141
#define IDD_PAD_FONTTWEAK 142
#define IDD_PAD_KEYBOARD 160
#define IDD_PAD_KEYBOARD_NOCHORD 161
#define IDD_PAD_FUNCTION 162
#define IDD_PAD_F1 163
#define IDD_PAD_F11 164
#define IDD_PAD_F21 165
#define IDD_PAD_ARROW 166
#define IDD_PAD_MACRO 167
#define IDD_PAD_SESSIONS 230
#define IDD_PAD_ANSI 231
#define IDD_PAD_VORN 232
#define IDD_PAD_HELP 260

/* Key-pad buttons */
#define IDB_PAD_MODE 143
#define IDB_PAD_LAUNCH 144
#define IDB_PAD_CYCLEFONT 145
#define IDB_PAD_CUSTOMCHARS 146
#define IDB_PAD_CALCULATOR 147
#define IDB_PAD_SECURITY 148
#define IDB_PAD_FONTTWEAK 149
#define IDB_PAD_FONTTOGGLE 150
#define IDB_PAD_FONTCOMMIT 151
#define IDB_PAD_EXIT 152
#define IDB_PAD_KEYBOARD 168
#define IDB_PAD_FUNCTION 169
#define IDB_PAD_F1_10 171
#define IDB_PAD_F11_20 172
#define IDB_PAD_F21_30 173
#define IDB_PAD_F1 174            /* F1 to F10: 174 to 183; F11 to F20: 184 to 193; F21 to F30: 194 to 203 */
#define IDB_PAD_MACRO 204
#define IDB_PAD_M1 205            /* M1 to M10: 205 to 214 */
#define IDB_PAD_ARROW 215
#define IDB_PAD_PAN_UP 217        /* the twelve arrows: 217 to 228 */
#define IDB_PAD_SESSIONS 233
#define IDB_PAD_ANSI 234
#define IDB_PAD_PASSWORD 235
#define IDB_PAD_VORN 236
#define IDB_PAD_VORN_RESET 237    /* Reset to Host Reset: 237 to 251 */
#define IDB_PAD_FIELD_MINUS 252
#define IDB_PAD_NEWLINE 253
#define IDB_PAD_ERASE_INPUT 254
#define IDB_PAD_HELP 261
#define IDB_PAD_ABOUT 262

/* The UI services' dialogs (Services.rc) */
#define IDD_CALCULATOR 500
#define IDC_CALC_DISPLAY 501
#define IDC_CALC_MEMORY 502
#define IDC_CALC_MR 503
#define IDC_CALC_MS 504
#define IDC_CALC_MPLUS 505
#define IDC_CALC_CE 506
#define IDC_CALC_C 507
#define IDC_CALC_POINT 508
#define IDC_CALC_SIGN 509
#define IDC_CALC_DIGIT0 510       /* "0" to "9": 510 to 519 */
#define IDC_CALC_ADD 520
#define IDC_CALC_SUBTRACT 521
#define IDC_CALC_MULTIPLY 522
#define IDC_CALC_DIVIDE 523
#define IDC_CALC_EQUALS 524
#define IDC_CALC_PERCENT 525
#define IDC_CALC_APP 526
#define IDS_CALC_OVERFLOW 527
#define IDS_CALC_DIVIDE_BY_ZERO 528
#define IDC_CALC_KEY_POINT 558    /* hidden shortcut buttons */
#define IDC_CALC_KEY_SIGN 559
#define IDC_CALC_KEY_DIGIT0 560   /* 560 to 569 */
#define IDC_CALC_KEY_ADD 570      /* + - * / = %: 570 to 575 */

#define IDD_CUSTOMCHARS 600
#define IDC_CUSTOM_PREVIEW 601
#define IDC_CUSTOM_LABEL 602
#define IDC_CUSTOM_NEXT 603
#define IDC_CUSTOM_PREV 604

#define IDD_BAR_FULL 701          /* icons, text line and soft keys */
#define IDD_BAR_SOFTKEYS 702      /* soft keys only */
#define IDC_BAR_KEYPAD 710
#define IDC_BAR_USER 711
#define IDC_BAR_SUPERVISOR 712
#define IDC_BAR_RECEIVE 714
#define IDC_BAR_TRANSMIT 715
#define IDC_BAR_KEYMAP 716
#define IDC_BAR_TEXT 717
#define IDC_BAR_SOFTKEY1 730      /* row 1: 730 to 741, row 2: 742 to 753 */
#define IDC_BAR_SOFTKEY13 742
#define IDI_BAR_FIRST 760         /* the icon of control 710 + i is 760 + i */

/* The security dialog */
#define IDD_SECURITY 400
#define IDC_SECURITY_SUPERVISOR 402
#define IDC_SECURITY_USER 403
#define IDC_SECURITY_PASSWORD_LABEL 404
#define IDC_SECURITY_PASSWORD 405
