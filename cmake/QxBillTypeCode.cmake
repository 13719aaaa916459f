# The C++ a bill type's seed rows stand for, made when the project builds:
# db/tool/qxBillTypeCode reads db/schema/90_seed_billtypes.sql,
# 90_seed_billtypetraits.sql and the traits' defaults in 31_tables_bill.sql, and
# writes the compiled traits, the bill types' rights rows and the bill module's
# functions into include/billtypes/. A target
# that includes one of them adds qx_uses_billtype_code(<target>).
add_executable(qxBillTypeCode ${CMAKE_SOURCE_DIR}/db/tool/qxBillTypeCode.cpp ${CMAKE_SOURCE_DIR}/db/tool/qxSqlItems.h
               ${CMAKE_SOURCE_DIR}/db/tool/qxToolFiles.h)
set(QX_BILLTYPE_SEEDS ${CMAKE_SOURCE_DIR}/db/schema/90_seed_billtypes.sql
    ${CMAKE_SOURCE_DIR}/db/schema/90_seed_billtypetraits.sql ${CMAKE_SOURCE_DIR}/db/schema/31_tables_bill.sql)
set(QX_BILLTYPE_CODE_DIR ${CMAKE_BINARY_DIR}/include/billtypes)
set(QX_BILLTYPE_CODE ${QX_BILLTYPE_CODE_DIR}/qxBillTypeTraitRows.inc ${QX_BILLTYPE_CODE_DIR}/qxBillTypeRights.inc
    ${QX_BILLTYPE_CODE_DIR}/qxBillFunctionRows.inc)
add_custom_command(
  OUTPUT ${QX_BILLTYPE_CODE}
  COMMAND qxBillTypeCode --types ${CMAKE_SOURCE_DIR}/db/schema/90_seed_billtypes.sql
          --traits ${CMAKE_SOURCE_DIR}/db/schema/90_seed_billtypetraits.sql
          --table ${CMAKE_SOURCE_DIR}/db/schema/31_tables_bill.sql --out ${QX_BILLTYPE_CODE_DIR}
  DEPENDS qxBillTypeCode ${QX_BILLTYPE_SEEDS}
  COMMENT "Making the bill types' traits, rights rows and functions from the seeds"
  VERBATIM)
add_custom_target(qxBillTypeCodeFiles DEPENDS ${QX_BILLTYPE_CODE})

function(qx_uses_billtype_code target)
  add_dependencies(${target} qxBillTypeCodeFiles)
  target_sources(${target} PRIVATE ${QX_BILLTYPE_CODE})
endfunction()
