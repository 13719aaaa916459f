# Sources that define helpers of the same names as another source of their
# target: compiled on their own. Each entry is target:path under the target's
# source folder.
set(QX_SEPARATE_SOURCES
  billServiceTests:qxBillService/BillServiceTest.cpp
  dbCompareDialectTests:Engines/Oracle/OracleExtractTest.cpp
  dbCompareDialectTests:Engines/Oracle/OracleParserTest.cpp
  dbCompareLiveTests:Engines/MySQL/MariaDBProvenScriptTest.cpp
  dbCompareLiveTests:Engines/PostgreSQL/PGLiveTest.cpp
  dbCompareLiveTests:Engines/PostgreSQL/PGWholeScriptTest.cpp
  dbCompareLiveTests:PropertyListTest.cpp
  dbCompareParserTests:Engines/ASA/ASAParserTest.cpp
  dbCompareParserTests:Engines/ASE/ASEParserTest.cpp
  dbCompareParserTests:Engines/SQLServer/MSSQLParserTest.cpp
  dbCompareParserTests:Engines/PostgreSQL/PGSQLParserTest.cpp
  dbCompareParserTests:ToolScriptsTest.cpp
  dbCompareParserTests:WrittenScriptsTest.cpp
  dbCompareStepTests:Objects/RoutineTextsTest.cpp
  dbCompareStepTests:Engines/Firebird/RoutinesUpgradeTest.cpp
  dbCompareTests:Engines/ASA/ASAExtractTest.cpp
  dbCompareTests:Engines/ASE/ASEExtractTest.cpp
  firebirdTests:MakeDbTest.cpp
  firebirdTests:ServicesTest.cpp
  queryServiceTests:QueryServiceTest.cpp
  qxDBCompare:Engines/ASA/dbcASAParser.cpp
  qxDBCompare:Engines/ASE/dbcASEWriter.cpp
  qxDBCompare:Engines/Oracle/dbcOracleParser.cpp
  qxDBCompare:Engines/Oracle/dbcOracleWriter.cpp
  qxDBCompare:Engines/PostgreSQL/dbcPGSQLWriter.cpp
  qxDBCompare:Engines/SQLServer/dbcMSSQLDatabaseExtract2000.cpp
  qxDBCompare:Engines/SQLServer/dbcMSSQLParser.cpp
  qxDBCompare:Objects/dbcCompColumn.cpp
  qxDBCompare:Objects/dbcCompObj.cpp
  qxDBCompare:Objects/dbcComp_Fnc.cpp
  qxDBCompare:Objects/dbcComp_Rol.cpp
  qxDBCompare:Objects/dbcComp_Trg.cpp
  qxDBCompare:Objects/dbcComp_Viw.cpp
  qxFWCore:Bills/fuImportMapping.cpp
  qxFWCore:Printing/fuPreview.cpp
  qxFWCore:Printing/fuPrintStyle.cpp
  qxFWCore:Selectors/qxGoodsSelector.cpp
  qxServerCore:qxDBCrypt.cpp
  qxServerCore:qxSrvBaseInfo.cpp
  qxServerObjects:qxGoodsService/qxGoodsService_Schema.cpp
  qxServerObjects:qxLookupService/qxLookupService_Schema.cpp
  qxServerObjects:qxPromotionService/qxPromotionService_Schema.cpp
  qxServerObjects:qxQueryService/qxQueryService_Schema.cpp
  qxServerObjects:qxSystemService/qxSystemService_Impl.cpp
  qxServerObjects:qxSystemService/qxSystemService_Schema.cpp
  qxSuperForms:fuBillActionAccounts.cpp
  qxSuperForms:fuBillActionDetail.cpp
  qxSuperForms:fuQueryAction.cpp
  qxWorkbook:qxXlsCrypt.cpp
  qxWorkbook:qxXlsReader.cpp
  qxWorkbook:qxXlsxWriter.cpp
  serverTests:ServerAdminProcessTest.cpp
  serverTests:ServerPlantedFilesTest.cpp
  serverTests:ServerProcessTest.cpp
  serverTests:ServerUnderAttackTest.cpp
  # replaces the global operator new and delete
  remotingTests:AllocationCount.cpp
)

function(qx_unity_exceptions)
  foreach(entry IN LISTS QX_SEPARATE_SOURCES)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 target)
    list(GET parts 1 source)
    if(TARGET ${target})
      get_target_property(dir ${target} SOURCE_DIR)
      set_source_files_properties(${dir}/${source} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
