# Fails unless LIB's dynamic symbol table defines exactly the library's functions.
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected
  MS2131_Get_HDMI_Audio_status MS2131_Get_MIC_status MS2131_HDMI_Audio_ON
  MS2131_ReadSerialNumber MS2131_ReadVersion MS2131_WriteMICGain MS2131_WriteSerialNumber
  MS2131_upg_DeviceConnect MS2131_upg_DownLoad_Firmware MS2131_upg_MIC_ON_Control
  MS2131_upg_SetChip MS2131_upg_SetChipByPath MS2131_upg_read_MIC_Gain)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${names}")
