# Writes the desktop entry: `cmake -DQV_DESKTOP_TEMPLATE=IN -DQV_DESKTOP_OUT=OUT
# -DQV_INSTALLED_PROGRAM=PATH -DQV_INSTALLED_ICON=PATH -P QvDesktopEntry.cmake`,
# or included by the install step with those variables set. Any path goes:
# Exec holds the program as one quoted argument, Icon the icon's file, both
# escaped as the desktop entry format reads them back.

# A value of type string: backslash, newline, tab and carriage return escaped.
function(qv_desktop_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\t" "\\t" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One argument of Exec: in double quotes, with ", `, $ and \ escaped by a
# backslash and % doubled (a field code otherwise); then, as every string
# value, its backslashes doubled again.
function(qv_desktop_exec_argument out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "`" "\\`" value "${value}")
  string(REPLACE "$" "\\$" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  qv_desktop_string(value "\"${value}\"")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(_var QV_DESKTOP_TEMPLATE QV_DESKTOP_OUT QV_INSTALLED_PROGRAM QV_INSTALLED_ICON)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "QvDesktopEntry.cmake needs ${_var}")
  endif()
endforeach()
qv_desktop_exec_argument(QV_DESKTOP_EXEC "${QV_INSTALLED_PROGRAM}")
qv_desktop_string(QV_DESKTOP_ICON "${QV_INSTALLED_ICON}")
configure_file("${QV_DESKTOP_TEMPLATE}" "${QV_DESKTOP_OUT}" @ONLY)
