# The C++ the report families stand for, made when the project builds:
# db/tool/qxReportColumns reads db/schema/65_reports.families and writes into
# include/reports/ every procedure's parameters and result columns (the query
# service's datasets) and the columns each report window shows (the query
# module's column definitions). A target that includes one of them adds
# qx_uses_report_code(<target>).
add_executable(qxReportColumns ${CMAKE_SOURCE_DIR}/db/tool/qxReportColumns.cpp
               ${CMAKE_SOURCE_DIR}/db/tool/qxReportFamilies.cpp ${CMAKE_SOURCE_DIR}/db/tool/qxReportFamilies.h
               ${CMAKE_SOURCE_DIR}/db/tool/qxSqlItems.h ${CMAKE_SOURCE_DIR}/db/tool/qxToolFiles.h)
set(QX_REPORT_FAMILIES ${CMAKE_SOURCE_DIR}/db/schema/65_reports.families)
set(QX_REPORT_CODE_DIR ${CMAKE_BINARY_DIR}/include/reports)
set(QX_REPORT_CODE ${QX_REPORT_CODE_DIR}/qxReportProcedureRows.inc ${QX_REPORT_CODE_DIR}/qxReportShownRows.inc)
add_custom_command(
  OUTPUT ${QX_REPORT_CODE}
  COMMAND qxReportColumns --families ${QX_REPORT_FAMILIES} --out ${QX_REPORT_CODE_DIR}
  DEPENDS qxReportColumns ${QX_REPORT_FAMILIES}
  COMMENT "Making the report procedures' columns and the report windows' columns from the families"
  VERBATIM)
add_custom_target(qxReportCodeFiles DEPENDS ${QX_REPORT_CODE})

function(qx_uses_report_code target)
  add_dependencies(${target} qxReportCodeFiles)
  target_sources(${target} PRIVATE ${QX_REPORT_CODE})
endfunction()
