# Writes OUTPUT, the AppStream metainfo, from INPUT (parvolo.metainfo.xml.in).
# Run as a script: cmake -DINPUT=... -DOUTPUT=... [-DSCREENSHOT_BASE_URL=https://...] -P MakeMetainfo.cmake
#
# AppStream takes screenshots only as web addresses. The project has no web site, so the
# screenshots (docs/*.png) are listed only when SCREENSHOT_BASE_URL names the address under which
# docs/ is published; without it the metainfo has no screenshots.
set(screenshots "")
if(SCREENSHOT_BASE_URL)
  string(REGEX REPLACE "/+$" "" base "${SCREENSHOT_BASE_URL}")
  # file name, caption; the first is the default screenshot
  set(shots
    "separate.png|The Separate page: a file, a piece size, Start"
    "unite.png|The Unite page: any one piece of a set, Start"
    "progress.png|The Working... window while a piece is written")
  set(kind " type=\"default\"")
  string(APPEND screenshots "  <screenshots>\n")
  foreach(shot IN LISTS shots)
    string(REPLACE "|" ";" parts "${shot}")
    list(GET parts 0 name)
    list(GET parts 1 caption)
    string(APPEND screenshots
      "    <screenshot${kind}>\n"
      "      <caption>${caption}</caption>\n"
      "      <image type=\"source\">${base}/${name}</image>\n"
      "    </screenshot>\n")
    set(kind "")
  endforeach()
  string(APPEND screenshots "  </screenshots>\n")
endif()
file(READ "${INPUT}" text)
string(REPLACE "@SCREENSHOTS@" "${screenshots}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
