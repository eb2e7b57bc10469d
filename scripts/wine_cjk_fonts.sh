# Sourced by the scripts that run Wine: makes the Chinese faces the window
# asks for, and the faces of Wine's own dialogs (message boxes: Tahoma),
# show WenQuanYi Micro Hei (fonts-wqy-microhei), as Windows links its CJK
# fonts. Without it a message box shows empty squares for Chinese text.
# Needs WINEPREFIX and the rest of Wine's environment set.
wine_cjk_fonts() {
  local face="WenQuanYi Micro Hei" name
  for name in 微软雅黑 "Microsoft YaHei" 宋体 SimSun; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /t REG_SZ /d "$face" /f \
      >/dev/null
  done
  for name in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$name" /t REG_MULTI_SZ /d "wqy-microhei.ttc,$face" /f >/dev/null
  done
}
