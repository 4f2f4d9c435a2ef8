/* keytables: the key tables of the system's configuration and job files, and
 * the installation's directories, program and file names and ports.
 *
 * Tables are constant data: a table getter returns the first row of a
 * constant array and its count getter the number of rows; callers hand both
 * to the cf engine (conf_set_table) and never change or free them. Any thread
 * may call them at any time.
 *
 * Names are built per thread: a name getter returns a text owned by the
 * calling thread's names cache, valid until that thread calls
 * keytables_names_clean or ends; NULL on failure with the reason on the
 * thread's error stack. Unique names and directories belong to the caller
 * (keytables_free). Functions returning int give 1 for success and 0 for
 * failure. */
#ifndef KEYTABLES_H
#define KEYTABLES_H

#include <baselib/conf.h>
#include <stdio.h>
#include <time.h>

#define KEYTABLES_API __attribute__((visibility("default")))

BASELIB_EXTERN_C_BEGIN

/* The job file (job.cf), a transfer stream's file and the basic job query
 * view. */
KEYTABLES_API const cf_key_def* keytables_get_job_cf_table(void);
KEYTABLES_API int32_t keytables_get_job_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_trans_cf_table(void);
KEYTABLES_API int32_t keytables_get_trans_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_basic_query_job_cf_table(void);
KEYTABLES_API int32_t keytables_basic_query_keys_number(void);

/* Host, server and tool settings: server.conf, the SSL configuration,
 * management information, failover, performance, active status, process
 * names, remote kill list, eraser, change-password defaults, hosts
 * information, console files, and tables kept for outside programs. */
KEYTABLES_API const cf_key_def* get_ServerConfFileTable(void);
KEYTABLES_API int32_t get_Num_ServerConfFile(void);
KEYTABLES_API const cf_key_def* get_SslConfFileTable(void);
KEYTABLES_API int32_t get_Num_SslConfFile(void);
KEYTABLES_API const cf_key_def* get_ManageTable(void);
KEYTABLES_API int32_t get_Num_ManageTable(void);
KEYTABLES_API const cf_key_def* get_FailoverTable(void);
KEYTABLES_API int32_t get_Num_Failover(void);
KEYTABLES_API const cf_key_def* get_FailoverSchedTable(void);
KEYTABLES_API int32_t get_Num_FailoverSched(void);
KEYTABLES_API const cf_key_def* get_FailoverJobTable(void);
KEYTABLES_API int32_t get_Num_FailoverJob(void);
KEYTABLES_API const cf_key_def* get_PerformanceDefTable(void);
KEYTABLES_API int32_t get_Num_PerformanceDef(void);
KEYTABLES_API const cf_key_def* get_PerformanceObjDefTable(void);
KEYTABLES_API int32_t get_Num_PerformanceObjDef(void);
KEYTABLES_API const cf_key_def* get_PerformanceTable(void);
KEYTABLES_API int32_t get_Num_Performance(void);
KEYTABLES_API const cf_key_def* get_PerformanceSamplingTable(void);
KEYTABLES_API int32_t get_Num_PerformanceSampling(void);
KEYTABLES_API const cf_key_def* GetActiveStatusTable(void);
KEYTABLES_API int32_t GetActiveStatusNum(void);
KEYTABLES_API const cf_key_def* GetProcessNameTable(void);
KEYTABLES_API int32_t GetProcessNameNum(void);
KEYTABLES_API const cf_key_def* get_RemoteKillList(void);
KEYTABLES_API int32_t get_Num_RemoteKillList(void);
KEYTABLES_API const cf_key_def* GetEraserTable(void);
KEYTABLES_API int32_t GetEraserNum(void);
KEYTABLES_API const cf_key_def* GetEraserProgTable(void);
KEYTABLES_API int32_t GetEraserProgNum(void);
KEYTABLES_API const cf_key_def* GetVxUpdatePasswdTable(void);
KEYTABLES_API int32_t GetVxUpdatePasswdNum(void);
KEYTABLES_API const cf_key_def* keytables_get_host_section_table(void);
KEYTABLES_API int32_t keytables_get_host_section_number(void);
KEYTABLES_API const cf_key_def* keytables_get_em_node_table(void);
KEYTABLES_API int32_t keytables_get_em_node_table_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_location_table(void);
KEYTABLES_API int32_t keytables_get_location_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_platform_table(void);
KEYTABLES_API int32_t keytables_get_platform_keys_number(void);
KEYTABLES_API const cf_key_def* get_EmVantorixTable(void);
KEYTABLES_API int32_t get_Num_EmVantorixTable(void);
KEYTABLES_API const cf_key_def* get_EmSubmitTable(void);
KEYTABLES_API int32_t get_Num_EmSubmitTable(void);
KEYTABLES_API const cf_key_def* get_EmActiveTable(void);
KEYTABLES_API int32_t get_Num_EmActiveTable(void);
KEYTABLES_API const cf_key_def* get_EmArchiveTable(void);
KEYTABLES_API int32_t get_Num_EmArchiveTable(void);
KEYTABLES_API const cf_key_def* get_EmZlaneTable(void);
KEYTABLES_API int32_t get_Num_EmZlaneTable(void);
KEYTABLES_API const cf_key_def* get_EmDriveMapTable(void);
KEYTABLES_API int32_t get_Num_EmDriveMapTable(void);
KEYTABLES_API const cf_key_def* get_EmSchedulerTable(void);
KEYTABLES_API int32_t get_Num_EmSchedulerTable(void);
KEYTABLES_API const cf_key_def* filesyncer_cf_table(void);
KEYTABLES_API int32_t filesyncer_cf_keys_number(void);

/* exit_info and the other exit files programs leave for whoever started
 * them ("Exit Info" section). */
enum {
    KT_EXIT_INFO_SECTION = 1,
    KT_EXIT_CODE = 2,
    KT_EXIT_MESSAGE = 3,
    KT_EXIT_PARAMETER = 4,
    KT_EXIT_MULTI_LINE_MESSAGE = 5
};
KEYTABLES_API const cf_key_def* keytables_get_exit_info_table(void);
KEYTABLES_API int32_t keytables_get_exit_info_keys_number(void);

/* Distribution and rollback jobs, the files exchanged with the distribution
 * coordinator, the rollback recorder and reloader, the executive summary. */
KEYTABLES_API const cf_key_def* keytables_get_sprd_cf_table(void);
KEYTABLES_API int32_t keytables_get_sprd_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_sprd_node_section_table(void);
KEYTABLES_API int32_t keytables_get_sprd_node_section_number(void);
KEYTABLES_API const cf_key_def* GetDstrbRolbckTable(void);
KEYTABLES_API int32_t GetDstrbRolbckNum(void);
KEYTABLES_API const cf_key_def* GetEdgeRolbckTable(void);
KEYTABLES_API int32_t GetEdgeRolbckNum(void);
KEYTABLES_API const cf_key_def* keytables_get_sprd_core_bp_cf_table(void);
KEYTABLES_API int32_t keytables_get_sprd_core_bp_cf_keys_number(void);
KEYTABLES_API const cf_key_def* GetSprdRbEdgeBpCfTable(void);
KEYTABLES_API int32_t GetSprdRbEdgeBpCfKeysNum(void);
KEYTABLES_API const cf_key_def* keytables_get_sprd_core_rt_cf_table(void);
KEYTABLES_API int32_t keytables_get_sprd_core_rt_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_sprd_core_filter_cf_table(void);
KEYTABLES_API int32_t keytables_get_sprd_core_filter_cf_keys_number(void);
KEYTABLES_API const cf_key_def* GetRolbckRecTable(void);
KEYTABLES_API int32_t GetRolbckRecNum(void);
KEYTABLES_API const cf_key_def* GetRolbckInnerRecTable(void);
KEYTABLES_API int32_t GetRolbckInnerRecNum(void);
KEYTABLES_API const cf_key_def* GetRolbckRelTable(void);
KEYTABLES_API int32_t GetRolbckRelNum(void);
KEYTABLES_API const cf_key_def* GetExecutiveSummaryTable(void);
KEYTABLES_API int32_t GetExecutiveSummaryNum(void);
KEYTABLES_API const cf_key_def* GetDstrbNodeSectionTable(void);
KEYTABLES_API int32_t GetDstrbNodeSectionNum(void);

/* Parameter files of the snapshot list producer, the directory scanner, the
 * express engine, and the multicast and unicast engines. */
KEYTABLES_API const cf_key_def* ML_get_CommandFileTable(void);
KEYTABLES_API int32_t ML_get_Num_CommandFile(void);
KEYTABLES_API const cf_key_def* ML_get_OvsCommandFileTable(void);
KEYTABLES_API int32_t ML_get_Ovs_Num_CommandFile(void);
KEYTABLES_API const cf_key_def* ML_get_UlCommandFileTable(void);
KEYTABLES_API int32_t ML_get_Ul_Num_CommandFile(void);
KEYTABLES_API const cf_key_def* GetScannerTable(void);
KEYTABLES_API int32_t GetScannerNum(void);
KEYTABLES_API const cf_key_def* vxe_get_cf_table(void);
KEYTABLES_API int32_t vxe_get_cf_keys_number(void);
KEYTABLES_API const cf_key_def* GetMCGenericTable(void);
KEYTABLES_API int32_t GetMCGenericNum(void);
KEYTABLES_API const cf_key_def* GetMCDFTable(void);
KEYTABLES_API int32_t GetMCDFNum(void);
KEYTABLES_API const cf_key_def* GetMCVXTable(void);
KEYTABLES_API int32_t GetMCVXNum(void);
KEYTABLES_API const cf_key_def* GetMCEDGETable(void);
KEYTABLES_API int32_t GetMCEDGENum(void);
KEYTABLES_API const cf_key_def* GetUCGenericTable(void);
KEYTABLES_API int32_t GetUCGenericNum(void);
KEYTABLES_API const cf_key_def* GetUCDFTable(void);
KEYTABLES_API int32_t GetUCDFNum(void);
KEYTABLES_API const cf_key_def* GetUCZLTable(void);
KEYTABLES_API int32_t GetUCZLNum(void);
KEYTABLES_API const cf_key_def* GetUCDFETable(void);
KEYTABLES_API int32_t GetUCDFENum(void);

/* Interface views of the programming interface and their conversion tables
 * ({interface constant, file constant} pairs, -1 where a side has none). */
KEYTABLES_API const cf_key_def* keytables_get_api_job_cf_table(void);
KEYTABLES_API int32_t keytables_get_api_job_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_api_basic_job_cf_table(void);
KEYTABLES_API int32_t keytables_get_api_basic_job_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_sprd_api_job_cf_table(void);
KEYTABLES_API int32_t keytables_get_sprd_api_job_cf_keys_number(void);
KEYTABLES_API const cf_key_def* GetApiDstrbRolbckTable(void);
KEYTABLES_API int32_t GetApiDstrbRolbckNum(void);
KEYTABLES_API const cf_key_def* GetApiEdgeRolbckTable(void);
KEYTABLES_API int32_t GetApiEdgeRolbckNum(void);
KEYTABLES_API const cf_key_def* keytables_get_api_sched_submit_table(void);
KEYTABLES_API int32_t keytables_get_api_sched_submit_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_api_sched_cf_table(void);
KEYTABLES_API int32_t keytables_get_api_sched_cf_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_api_sched_basic_query_table(void);
KEYTABLES_API int32_t keytables_get_api_sched_basic_query_keys_number(void);
KEYTABLES_API const cf_key_def* keytables_get_api_sched_detailed_query_table(void);
KEYTABLES_API int32_t keytables_get_api_sched_detailed_query_keys_number(void);
KEYTABLES_API const cf_key_def* get_ApiManageTable(void);
KEYTABLES_API int32_t get_Num_ApiManageTable(void);
KEYTABLES_API const cf_key_conversion* keytables_get_conversion_api_job_cf_table(void);
KEYTABLES_API int32_t keytables_get_conversion_api_job_cf_keys_number(void);
KEYTABLES_API const cf_key_conversion* keytables_get_conversion_sprd_api_job_cf_table(void);
KEYTABLES_API int32_t keytables_get_conversion_sprd_api_job_cf_keys_number(void);
KEYTABLES_API const cf_key_conversion* GetApiConvertDstrbRolbckTable(void);
KEYTABLES_API int32_t GetApiConvertDstrbRolbckNum(void);
KEYTABLES_API const cf_key_conversion* GetApiConvertEdgeRolbckTable(void);
KEYTABLES_API int32_t GetApiConvertEdgeRolbckNum(void);
KEYTABLES_API const cf_key_conversion* keytables_get_conversion_api_sched_cf_table(void);
KEYTABLES_API int32_t keytables_get_conversion_api_sched_cf_keys_number(void);
KEYTABLES_API const cf_key_conversion* get_ApiConvertManageTable(void);
KEYTABLES_API int32_t get_Num_ApiConvertManageTable(void);

/* Installation roots and the transfer engine's directory: the registry
 * value, else the thread's alternative; a root loses one trailing "/". */
KEYTABLES_API const char* keytables_get_root_dir(void);
KEYTABLES_API const char* keytables_get_j5_root_dir(void);
KEYTABLES_API const char* keytables_get_hxb_root_dir(void);
KEYTABLES_API const char* keytables_get_nvo_root_dir(void);
KEYTABLES_API const char* keytables_get_tkl_root_dir(void);
KEYTABLES_API const char* keytables_get_zlane_dir(void);
KEYTABLES_API int keytables_set_alternative_root_dir(const char* dir);
KEYTABLES_API int keytables_set_alternative_j5_root_dir(const char* dir);
KEYTABLES_API int keytables_set_alternative_hxb_root_dir(const char* dir);
KEYTABLES_API int keytables_set_alternative_nvo_root_dir(const char* dir);
KEYTABLES_API int keytables_set_alternative_tkl_root_dir(const char* dir);
KEYTABLES_API int keytables_set_alternative_zlane_dir(const char* dir);
/* The registry value "Environment", unchanged; NULL when missing. */
KEYTABLES_API const char* keytables_get_environment(void);

/* Directories, program and file names below the roots, joined with "/". */
KEYTABLES_API const char* keytables_get_common_dir(void);
KEYTABLES_API const char* keytables_get_console_dir(void);
KEYTABLES_API const char* keytables_get_controller_dir(void);
KEYTABLES_API const char* keytables_get_satellite_dir(void);
KEYTABLES_API const char* keytables_get_iis_metabase_dir(void);
KEYTABLES_API const char* keytables_get_temp_dir(void);
KEYTABLES_API const char* keytables_get_em_config_dir(void);
KEYTABLES_API const char* keytables_get_em_components_config_file_name(void);
KEYTABLES_API const char* keytables_get_config_dir(void);
KEYTABLES_API const char* keytables_get_utilities_dir(void);
KEYTABLES_API const char* keytables_get_logs_dir(void);
KEYTABLES_API const char* keytables_get_docs_dir(void);
KEYTABLES_API const char* keytables_get_template_dir(void);
KEYTABLES_API const char* keytables_get_hxb_template_dir(void);
KEYTABLES_API const char* keytables_get_container_dir(void);
KEYTABLES_API const char* keytables_get_preferences_dir(void);
KEYTABLES_API const char* keytables_get_console_bin_dir(void);
KEYTABLES_API const char* keytables_get_console_logs_dir(void);
KEYTABLES_API const char* keytables_get_hxb_catalog_dir(void);
KEYTABLES_API const char* keytables_get_hxb_catalog_file(void);
KEYTABLES_API const char* keytables_get_controller_logs_dir(void);
KEYTABLES_API const char* keytables_get_controller_common_dir(void);
KEYTABLES_API const char* keytables_get_controller_common_template_dir(void);
KEYTABLES_API const char* keytables_get_controller_common_container_dir(void);
KEYTABLES_API const char* keytables_get_controller_common_preferences_dir(void);
KEYTABLES_API const char* keytables_get_controller_bin_dir(void);
KEYTABLES_API const char* keytables_get_hosts_file_name(void);
KEYTABLES_API const char* keytables_get_hosts_info_file_name(void);
KEYTABLES_API const char* keytables_get_email_application_name(void);
KEYTABLES_API const char* keytables_get_file_list_application_name(void);
KEYTABLES_API const char* keytables_get_full_file_list_application_name(void);
KEYTABLES_API const char* keytables_get_scheduler_root(void);
KEYTABLES_API const char* keytables_get_scheduler_bin_dir(void);
KEYTABLES_API const char* keytables_get_express_image_name(void);
KEYTABLES_API const char* keytables_get_unicast_image_name(void);
KEYTABLES_API const char* keytables_get_vx_transfer_image_name(void);
KEYTABLES_API const char* keytables_get_hxb_console_dir(void);
KEYTABLES_API const char* keytables_get_hxb_console_bin_dir(void);
KEYTABLES_API const char* keytables_get_j5_common_dir(void);
KEYTABLES_API const char* keytables_get_j5_center_bin_dir(void);
KEYTABLES_API const char* keytables_get_ssh_image_name(void);
KEYTABLES_API const char* keytables_get_j5_console_dir(void);
KEYTABLES_API const char* keytables_get_j5_center_dir(void);
KEYTABLES_API const char* keytables_get_j5_edge_bin_dir(void);
KEYTABLES_API const char* keytables_get_j5_temp_dir(void);
KEYTABLES_API const char* keytables_get_j5_preferences_dir(void);
KEYTABLES_API const char* keytables_get_j5_template_dir(void);
KEYTABLES_API const char* keytables_get_j5_center_common_dir(void);
KEYTABLES_API const char* keytables_get_j5_center_common_preferences_dir(void);
KEYTABLES_API const char* keytables_get_j5_center_common_template_dir(void);
KEYTABLES_API const char* keytables_get_j5_logs_dir(void);
KEYTABLES_API const char* keytables_get_j5_docs_dir(void);
KEYTABLES_API const char* keytables_get_nvo_logs_dir(void);
KEYTABLES_API const char* keytables_get_nvo_docs_dir(void);
KEYTABLES_API const char* keytables_get_nvo_console_dir(void);
KEYTABLES_API const char* keytables_get_nvo_console_bin_dir(void);
KEYTABLES_API const char* keytables_get_nvo_temp_dir(void);
KEYTABLES_API const char* keytables_get_tkl_bin_dir(void);
KEYTABLES_API const char* keytables_get_tkl_config_dir(void);
KEYTABLES_API const char* keytables_get_tkl_server_conf_file_name(void);
KEYTABLES_API const char* keytables_get_tkl_map_drive_cf_file_name(void);
KEYTABLES_API const char* keytables_get_filesync_image_name(void);
KEYTABLES_API const char* keytables_get_mc_srv_image_name(void);
KEYTABLES_API const char* keytables_get_g2_mc_srv_image_name(void);
KEYTABLES_API const char* keytables_get_mc_unpack_image_name(void);
KEYTABLES_API const char* keytables_get_fanoutcenter_image_name(void);
KEYTABLES_API const char* keytables_get_fanoutedge_image_name(void);
KEYTABLES_API const char* keytables_get_vantorix_srv_image_name(void);
KEYTABLES_API const char* keytables_get_connhub_image_name(void);
KEYTABLES_API const char* keytables_get_rollback_recorder_image_name(void);
KEYTABLES_API const char* keytables_get_rollback_reloader_image_name(void);
KEYTABLES_API const char* keytables_get_submit_srv_image_name(void);
KEYTABLES_API const char* keytables_get_archive_srv_image_name(void);
KEYTABLES_API const char* keytables_get_active_srv_image_name(void);
KEYTABLES_API const char* keytables_get_scheduler_srv_image_name(void);
KEYTABLES_API const char* keytables_get_zlaned_srv_image_name(void);
KEYTABLES_API const char* keytables_get_drive_map_srv_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_snapshot_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_create_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_import_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_delete_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_browse_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_tools_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_transform_image_name(void);
KEYTABLES_API const char* keytables_get_metabase_transform_xsl_image_name(void);
KEYTABLES_API const char* keytables_get_security_file_name(void);
KEYTABLES_API const char* keytables_get_password_file_name(void);
KEYTABLES_API const char* keytables_get_password_temp_file_name(void);
KEYTABLES_API const char* keytables_get_cv_password_file_name(void);
KEYTABLES_API const char* keytables_get_cv_password_temp_file_name(void);
KEYTABLES_API const char* keytables_get_jobs_dir(void);
KEYTABLES_API const char* keytables_get_em_admin_dir(void);
KEYTABLES_API const char* keytables_get_drivemapper_dir(void);
KEYTABLES_API const char* keytables_get_em_dir(void);
KEYTABLES_API const char* keytables_get_em_master_dir(void);
KEYTABLES_API const char* keytables_get_intakelauncher_logfile_name(void);
KEYTABLES_API const char* keytables_get_runnerlauncher_logfile_name(void);
KEYTABLES_API const char* keytables_get_historylauncher_logfile_name(void);
KEYTABLES_API const char* keytables_get_sched_server_logfile_name(void);
KEYTABLES_API const char* keytables_get_zlaned_server_logfile_name(void);
KEYTABLES_API const char* keytables_get_drive_map_server_logfile_name(void);
KEYTABLES_API const char* keytables_get_hubservice_logfile_name(void);
KEYTABLES_API const char* keytables_get_config_file_name(void);
KEYTABLES_API const char* keytables_get_failover_file_name(void);
KEYTABLES_API const char* keytables_get_performance_file_name(void);
KEYTABLES_API const char* keytables_get_performance_def_file_name(void);
KEYTABLES_API const char* keytables_get_ssl_default_server_cert(void);
KEYTABLES_API const char* keytables_get_ssl_default_server_key(void);
KEYTABLES_API const char* keytables_get_ssl_default_server_ca(void);
KEYTABLES_API const char* keytables_get_ssl_default_client_cert(void);
KEYTABLES_API const char* keytables_get_ssl_default_client_key(void);
KEYTABLES_API const char* keytables_get_ssl_default_client_ca(void);
KEYTABLES_API const char* keytables_get_ssl_default_client_ca_path(void);
KEYTABLES_API const char* keytables_get_ssl_default_server_ca_path(void);
KEYTABLES_API const char* keytables_get_active_status_conf_file_name(void);
KEYTABLES_API const char* keytables_get_private_dir(void);
KEYTABLES_API const char* keytables_get_active_dir(void);
KEYTABLES_API const char* keytables_get_eraser_dir(void);
KEYTABLES_API const char* keytables_get_process_names_file_name(void);
KEYTABLES_API const char* keytables_get_password_util_defaults_file_name(void);
KEYTABLES_API const char* keytables_get_password_util_exe_file_name(void);
/* "cscript": the script host, found on the search path. */
KEYTABLES_API const char* keytables_get_cscript_image_name(void);
/* ssl_control.conf or ssl_data.conf in config/SSL, by the calling program's
 * application type. */
KEYTABLES_API const char* keytables_get_ssl_config_file_name(int application_type);

/* TCP ports of the connection server and the scheduler interface server. */
KEYTABLES_API int keytables_get_connhub_port_number(uint16_t* port);
KEYTABLES_API int keytables_get_sched_port_number(uint16_t* port);

/* Unique files ("__VX__.DDMMYYYYhhmmssRRRR", created empty) and directories;
 * the caller frees the name with keytables_free. */
KEYTABLES_API char* keytables_get_unique_name(void);
KEYTABLES_API char* keytables_get_unique_name_in_dir(const char* dir, const char* suffix);
/* Files 0644 (less the umask); this one 0600, for a trace that may name
 * accounts and hosts. */
KEYTABLES_API char* keytables_get_private_unique_name_in_dir(const char* dir, const char* suffix);
KEYTABLES_API char* keytables_create_unique_dir(const char* prefix);
KEYTABLES_API char* keytables_create_j5_unique_dir(const char* prefix);
KEYTABLES_API char* keytables_create_unique_dir_by_dir(const char* dir, const char* app_prefix);
KEYTABLES_API void keytables_free(char** text);

/* SSL key pass phrases in the registry (HKEY_LOCAL_MACHINE or, with the
 * user-hive flag, HKEY_CURRENT_USER SOFTWARE\Vantorix): their first value
 * and their move from older names, driven by the state value; and their
 * enciphered form (DES under the setting SslKeyPhrase, as 5-bit text).
 * Texts returned are freed with keytables_free. */
KEYTABLES_API int update_ssl_pass_key_val(const char* state_name, const char* old_name,
                                          const char* current_name, const char* default_pass,
                                          int user_hive, int set_done);
/* The default pass phrase of a server key (server 1) or a client key. */
KEYTABLES_API char* keytables_get_ssl_default_pass_phrase(int server);
/* The transfer engine's pass phrase of its default server key (server 1) or
 * client key: its setting under the engine's key, else the engine's
 * built-in default. */
KEYTABLES_API char* keytables_get_engine_key_pass_phrase(int server);
/* The transfer engine's default key file of a kind (in the ssl folder of its
 * binaries directory); null when the engine has no binaries directory. */
KEYTABLES_API char* keytables_get_engine_key_file(int server);
KEYTABLES_API int keytables_encipher_ssl_pass_phrase(const char* plain, char** encoded);
KEYTABLES_API int keytables_decipher_ssl_pass_phrase(const char* encoded, char** plain);

/* Job defaults hold passwords and are written for their owner alone; the
 * readable copy beside them ("<name>.public.cf") is the same file with every
 * enciphered text field of the given key tables empty, for the accounts
 * that submit from the defaults. */
KEYTABLES_API char* keytables_public_copy_name(const char* file);
KEYTABLES_API int keytables_write_public_copy(const char* file, const cf_key_def* const* tables,
                                              const int* counts, int table_count);

/* The job credential of a stage's environment (VX_JOB_USER_CR): the job's
 * unique id followed by its owner's password, DES-enciphered under the
 * setting JobCredKeyPhrase of HKEY_LOCAL_MACHINE SOFTWARE\Vantorix and
 * written as 5-bit text. Reading refuses a credential made for another id.
 * Both return 1, or 0 with the reason on the error stack; the text returned
 * is freed with keytables_free (wipe a password first). */
KEYTABLES_API int keytables_make_job_credential(const char* unique_id, const char* password,
                                                char** credential);
KEYTABLES_API int keytables_read_job_credential(const char* credential, const char* unique_id,
                                                char** password);

/* The calling thread's names cache. */
KEYTABLES_API void keytables_names_clean(void);
KEYTABLES_API int names_clean_process(void);

/* Location bits of stored templates and containers: the console's disk when
 * on_controller is 0, else the controller's common or private store. */
KEYTABLES_API uint32_t keytables_get_template_location(int on_controller, int common);
KEYTABLES_API uint32_t keytables_get_container_location(int on_controller, int common);
KEYTABLES_API uint32_t keytables_get_j5_template_location(int on_controller, int common);
KEYTABLES_API uint32_t keytables_get_j5_container_location(int on_controller, int common);
/* *location: 0 when "preference location" is exactly "local", else 1. */
KEYTABLES_API int keytables_get_preferences_location(int* location);
KEYTABLES_API int keytables_get_j5_preferences_location(int* location);
/* The record: defaults, template and container locations, template and
 * container types (five values), carried by a location-table buffer. */
KEYTABLES_API int keytables_get_object_locations(int32_t* record, const char* buffer);
KEYTABLES_API int keytables_set_object_locations(conf_handle* handle, const int32_t* record);

/* Texts of job states, hold reasons and stages (constant texts), the
 * operating system's name, and underscores made blanks. */
KEYTABLES_API const char* enum_to_state(int state, int continuous);
KEYTABLES_API const char* enum_to_hold_state(int reason);
KEYTABLES_API const char* enum_to_core_stage(int stage);
KEYTABLES_API const char* enum_to_core_j5_stage(int stage);
KEYTABLES_API const char* enum_to_sprd_stage(int stage);
KEYTABLES_API const char* enum_to_rollback_sprd_stage(int stage);
KEYTABLES_API const char* enum_to_rollback_stage(int stage);
enum { KEYTABLES_OS_STRING_SIZE = 157 }; /* bytes get_os_string may write */
KEYTABLES_API int get_os_string(char* text);
KEYTABLES_API char* remove_underscore(char* text);

/* Console and controller times (offset 781: the controller's is unknown)
 * and the trace switches of the registry. */
KEYTABLES_API time_t console_to_controller_time(time_t time, int controller_minutes);
KEYTABLES_API time_t controller_to_console_time(time_t time, int controller_minutes);
KEYTABLES_API int32_t keytables_trace_enabled(void);
KEYTABLES_API int32_t keytables_j5_trace_enabled(void);
KEYTABLES_API int32_t keytables_rollback_trace_enabled(void);

/* Installed components (bit mask; 0x0001 when nothing is installed) and
 * stopping the system's processes named in process_names.cf. */
KEYTABLES_API int keytables_get_installed_components(uint32_t* mask);
KEYTABLES_API int kill_vantorix_processes(void);

/* Report files of a job directory: the "Existing Reports" mask and, when
 * stream_reports is given and transfer.log is absent, a new NULL-terminated
 * list of the "*_transfer.log" names (ml_free; NULL when there are none). */
KEYTABLES_API int check_report_kinds(const char* dir, int* mask, char*** stream_reports);
KEYTABLES_API int core_update_reports(conf_handle* job, const char* dir);
KEYTABLES_API int sprd_update_reports(conf_handle* handle, const char* dir);
KEYTABLES_API int drb_update_reports(conf_handle* handle, const char* dir);
KEYTABLES_API int erb_update_reports(conf_handle* handle, const char* dir);

/* "running as <...>[, demanded by <...>]" into line (size bytes, cut). */
KEYTABLES_API int build_running_as_report_line(const char* user, const char* domain,
                                               const char* demanding_user,
                                               const char* demanding_domain, char* line,
                                               size_t size);
/* The next non-empty line into line (KEYTABLES_INPUT_LINE_SIZE bytes); a
 * longer line is a read error. At the end: 1 with *end_of_file set. */
enum { KEYTABLES_INPUT_LINE_SIZE = 8000 };
KEYTABLES_API int get_one_trimmed_input_line(char* line, int* end_of_file, FILE* stream, int trim);
KEYTABLES_API int is_port_valid(int port);

/* Cleanup lists (one path a line; "out_of_dir" + path for an entry outside
 * the base directory) and deletion by filter. */
KEYTABLES_API int add_to_cleanup_list(const char* path, const char* list_name);
KEYTABLES_API int add_to_cleanup_list_out_of_dir(const char* path, const char* list_name);
KEYTABLES_API int clean_local_end(const char* list_name, const char* base_dir);
KEYTABLES_API int delete_list_with_filter(const char* input_list, const char* param_file,
                                          const char* work_dir, const char* source, int trace,
                                          const char* report, const char* user,
                                          const char* password, const char* domain);
KEYTABLES_API int delete_list_with_filter_2(const char* input_list, const char* param_file,
                                            const char* work_dir, const char* source, int trace,
                                            const char* report, const char* user,
                                            const char* password, const char* domain,
                                            int* files_removed, int* dirs_removed);
KEYTABLES_API int delete_list_with_new_filter(const char* input_list, const char* filter_file,
                                              const char* work_dir, const char* report,
                                              int32_t minimal_age, int* files_removed,
                                              int* dirs_removed);

/* The transfer engine of a job (1 transfer engine, 2 express, other values
 * the "Unicast Engine"), express and daily conversions for older hosts, and
 * durations in words (sentences cut to size bytes). */
KEYTABLES_API int check_job_transfer_engine(conf_handle* job, int* engine);
KEYTABLES_API int set_job_version_to_min(conf_handle* job, double remote_version);
KEYTABLES_API int convert_express_new_to_old(conf_handle* job, double remote_version);
KEYTABLES_API int convert_express_old_to_new(conf_handle* job, double remote_version);
KEYTABLES_API int convert_daily_new_to_old(conf_handle* cf);
KEYTABLES_API int convert_daily_old_to_new(conf_handle* cf);
KEYTABLES_API void convert_seconds_2_DHMS(int seconds, int* days, int* hours, int* minutes,
                                          int* secs);
KEYTABLES_API int convert_DHMS_2_seconds(int days, int hours, int minutes, int seconds);
KEYTABLES_API int format_period_sentence_1(int days, int hours, int minutes, int seconds,
                                           int empty_for_zero, char* sentence, size_t size);
KEYTABLES_API int format_period_sentence_2(int seconds, int empty_for_zero, char* sentence,
                                           size_t size);

/* Integer-keyed hash table: chained buckets (key mod bucket count, keys
 * from 0), each in insertion order; the table never owns the data. The
 * enumeration moves each bucket's cursor: one thread at a time. */
typedef struct hash_table hash_table;
typedef struct hash_enum_context hash_enum_context;
KEYTABLES_API hash_table* hash_init(int bucket_count);
KEYTABLES_API void hash_clean(hash_table* table);
/* 0 with GEN HASHDUP naming the key when it is present. */
KEYTABLES_API int hash_insert(hash_table* table, int key, void* data);
KEYTABLES_API int hash_search(hash_table* table, int key, void** data);
KEYTABLES_API int hash_delete(hash_table* table, int key, void** data);
KEYTABLES_API hash_enum_context* hash_enum(hash_table* table);
/* Bucket by bucket, in insertion order within each; 0 after the last. */
KEYTABLES_API int hash_get_next(hash_table* table, hash_enum_context* context, int* key,
                                void** data);
KEYTABLES_API void hash_free_enum(hash_enum_context* context);

/* Job containers: "<dir>/<name>.mcf" lists up to 1000 jobs, each a job
 * file "<dir>/<base name>.cf" of the container's directory. Names that
 * build paths (container names, base names) are one path component. The
 * path functions' results belong to the handle until its next call of the
 * same function. */
typedef struct container_handle container_handle;
typedef struct container_job {
    char* file_name; /* base name, without directory and ".cf" */
    char* job_name;
    char* job_description;
    int job_type; /* 1 upload, 0 download */
    int present;  /* 0 once removed, until the table is arranged */
} container_job;
enum { CONTAINER_MAX_JOBS = 1000 };
KEYTABLES_API const cf_key_def* GetContainerTable(void);
KEYTABLES_API int32_t GetContainerTableNum(void);
/* 1 when the name is one path component: not empty, not "." or "..",
 * without "/". */
KEYTABLES_API int keytables_is_path_component(const char* name);
KEYTABLES_API int container_allocate_handle(container_handle** handle, const char* directory,
                                            const char* name);
KEYTABLES_API int container_free_handle(container_handle* handle);
KEYTABLES_API int close_container_file(container_handle* handle);
KEYTABLES_API int create_container_dir(container_handle* handle);
KEYTABLES_API int get_container_name(container_handle* handle, char** name);
KEYTABLES_API int set_container_name(container_handle* handle, const char* text);
KEYTABLES_API int get_container_description(container_handle* handle, char** text);
KEYTABLES_API int set_container_description(container_handle* handle, const char* text);
KEYTABLES_API const char* get_container_directory_name(container_handle* handle);
KEYTABLES_API int get_container_number_of_jobs(container_handle* handle);
/* 0 without an error entry when the container holds 1000 jobs. */
KEYTABLES_API int add_container_job(container_handle* handle, const char* file_name,
                                    const char* job_name, const char* description, int type);
KEYTABLES_API int update_container_job(container_handle* handle, const char* job_name,
                                       const char* description, int index);
KEYTABLES_API int remove_container_job(container_handle* handle, int index);
KEYTABLES_API int container_arrange_job_table(container_handle* handle);
KEYTABLES_API const char* container_get_job(container_handle* handle, int index);
KEYTABLES_API int get_container_job_data(container_handle* handle, int index,
                                         container_job** entry);
KEYTABLES_API int set_container_job_names(container_handle* handle);
KEYTABLES_API int get_container_job_names(container_handle* handle);
KEYTABLES_API const char* get_container_filename(container_handle* handle);
KEYTABLES_API const char* get_container_job_filename(container_handle* handle, int index);
KEYTABLES_API const char* create_container_job_filename(container_handle* handle,
                                                        const char* base_name);
KEYTABLES_API int container_copy(const char* from, const char* to);
KEYTABLES_API int container_rename(const char* from, const char* to);
KEYTABLES_API int container_remove(const char* directory);
KEYTABLES_API int change_container_name(const char* from, const char* to);
KEYTABLES_API int container_job_files_remove(container_handle* handle);

/* Job utilities. A snapshot list is complete when its first line is not
 * "INCOM..." and no "status=ERROR" line precedes its "END"; *duration is the
 * snapshot's seconds, -1 unless both its times are known. Error lines
 * gather in *text (heap, *length bytes reserved; *reset 1 starts afresh). */
KEYTABLES_API int check_list_header(const char* list, int* duration);
KEYTABLES_API int add_to_error_msgs_str(char** text, int* length, const char* line, int* reset);
/* *valid 0 when rollback is on and the recording directory is the target
 * directory or lies below it (whole path components). */
KEYTABLES_API int check_recording_dir_validity(conf_handle* job, int case_sensitive, int* valid);
KEYTABLES_API int check_rec_dir_validity(int rollback_enabled, const char* recording_dir,
                                         const char* target_dir, int case_sensitive, int* valid);
/* The inquiry file with each line's leading "R" made "T" (heap text). */
KEYTABLES_API int convert_replace_to_transfer(const char* file, char** buffer, int* length);
/* The scanner's "Multi Line Exit Message" of dir/dirwatch.cf (heap text). */
KEYTABLES_API int get_scanner_error(const char* dir, char** text);
/* "<unique_dir><separator><job_id>" (only unique_dir for schedule type 0);
 * a name that does not fit size bytes fails. */
KEYTABLES_API int get_recorder_unique_str(const char* unique_dir, const char* job_id,
                                          int schedule_type, char separator, char* name,
                                          size_t size);
/* "user_domain" split at its last "_" ("_%": no domain); heap texts. */
KEYTABLES_API int detect_user_and_domain(const char* combined, char** user, char** domain);
KEYTABLES_API int is_user_mode(void);
KEYTABLES_API int is_velmaxon_system(void);

/* A job's filter in its old form (one include text, two exclude lists) and
 * its new form (four part lists), and the records editors show: each
 * specification once, without its trailing separator, marked for files,
 * directories or both. An API list is NULL-terminated and freed with
 * free_api_filter_list; the gentle list with ml_free. */
typedef struct api_filter_spec {
    char* non_recursive;
    char* recursive;
    int files;
    int dirs;
} api_filter_spec;
KEYTABLES_API int convert_new_to_old_filter(conf_handle* job, int* gentle, char*** gentle_list);
KEYTABLES_API int convert_old_to_new_filter(conf_handle* job);
KEYTABLES_API int basic_filter_to_api_filter(char* const* non_recursive, char* const* recursive,
                                             api_filter_spec*** api_list);
KEYTABLES_API int api_filter_to_basic_filter(api_filter_spec* const* api_list,
                                             char*** non_recursive, char*** recursive,
                                             char separator);
KEYTABLES_API void free_api_filter_list(api_filter_spec*** api_list);

/* The snapshot list producer's filter file of one side of a job (source
 * side: the job's link handling and source directory; target side: links
 * not followed, target directory), the job's user-defined list (UDL) added
 * to its includes. UDLs are unmarked (their bytes, or the code page the
 * setting AnsiCodePage names), UTF-8 or UTF-16LE: get_file_format gives
 * 0, 1 or 2;
 * convert2utf8 writes a line (for 2 a NUL-terminated char16_t line) in
 * UTF-8 into buffer (size bytes, terminator included). */
KEYTABLES_API int build_filter_param_files(conf_handle* job, conf_handle* filter, const char* udl,
                                           int case_sensitive, int source_side, int to_unix,
                                           int* recursive_include);
KEYTABLES_API int get_file_format(const char* file);
KEYTABLES_API int convert2utf8(const void* line, int encoding, char* buffer, int size);

/* What a job runs when it ends: the full file-list command's parameters for
 * outcome 0 success, 1 error, 2 abort (job kind 0 or 2: the job file's keys,
 * others the distribution file's; heap text), and the completion mail file
 * of an exit kind written into job_dir, readable by the job's owner (user)
 * alone; its bare name goes to name (name_size bytes). Job kinds: 0
 * replication, 1 distribution, 2 edge, 3 edge rollback, 4 distribution
 * rollback. */
KEYTABLES_API int build_file_list_param(int outcome, conf_handle* handle, char** text,
                                        int job_kind);
KEYTABLES_API const cf_key_def* get_MailConfigTable(void);
KEYTABLES_API int32_t get_Num_MailConfigTable(void);
KEYTABLES_API int build_qmt_mail_file(int exit_kind, const char* job_dir, conf_handle* job,
                                      char* name, size_t name_size, const char* user, int job_kind);

/* The password file of the installation's virtual users: records of a size
 * word and an enciphered network message. A record read holds heap texts
 * (or NULL) the caller frees with cv_free. Names compare ignoring case in
 * vxp_check_record, exactly in vxp_remove_record, as exact_case says in
 * vxp_get_system_password (whose buffers take their sizes; a longer text
 * fails). Flags 0x10 write the temporary file credstore.tmp_work. Writers
 * hold an exclusive lock on "<file>.lock". */
typedef struct password_record {
    int32_t key_number;
    char* user_name;
    char* password;
    char* system_password;
    char* comment;
    int32_t flags;
} password_record;
KEYTABLES_API int vxp_next_record(FILE* stream, password_record* record);
KEYTABLES_API int vxp_next_record_em(FILE* stream, password_record* record, int network_order);
KEYTABLES_API int vxp_add_record(const char* user, const char* password,
                                 const char* system_password, const char* comment, int flags);
KEYTABLES_API int vxp_remove_record(const char* user);
KEYTABLES_API int vxp_update_record(const char* user, const char* password,
                                    const char* system_password, const char* comment, int flags);
KEYTABLES_API int vxp_check_record(const char* user);
KEYTABLES_API int vxp_get_system_password(const char* user, char* system_password,
                                          size_t system_password_size, char* password,
                                          size_t password_size, int exact_case);

/* The security rule base vx_security.cf (one section per rule) and the
 * decision on a connecting requester. Texts may be NULL. os_type 0 makes
 * user, domain and group comparisons case-sensitive. authenticated (1: the
 * requester logged on) and common_name (its TLS peer certificate's) are
 * filled by the connection server; a rule that asks for them applies only
 * to requesters that have them. The matching rule's "Local Username" goes
 * to local_user (local_user_size bytes; a longer one fails). Without a
 * rule base: 1 with *target_password_valid 1 and nothing matched. */
typedef struct requester_info {
    const char* node;
    const char* user;
    const char* domain;
    const char* group;
    const char* address; /* dotted IPv4 */
    const char* application;
    const char* reserved_7;
    const char* reserved_8;
    const char* target_application;
    const char* target_user;
    const char* reserved_11;
    int32_t os_type;
    const char* target_domain;
    int32_t major_version;
    int32_t minor_version;
    int32_t uses_ssl;
    int32_t authenticated;
    const char* common_name;
} requester_info;
KEYTABLES_API const cf_key_def* vxs_get_rule_table(void);
KEYTABLES_API int32_t vxs_get_rule_table_num(void);
KEYTABLES_API int vxs_user_approved(requester_info info, char* local_user, size_t local_user_size,
                                    int* target_password_valid, int* virtual_password_valid,
                                    int* matched, int* approved);

/* Whole-file views for the consoles: the valid users of the password file
 * (user@domain split at the first at sign; the system password, else the
 * password; password_flag 1 when the record has a password) and the rules
 * as user pairs. Lists are arrays with a separate count, freed with
 * vu_free_users_list and vu_free_pairs_list. vu_set_users rebuilds both
 * password files through the password database tool (credstore in the
 * common directory, values on its standard input) and replaces them only
 * when every user was added; vu_em_set_pairs writes the rule base and,
 * with transfer_engine set, the transfer engine's login and rule files. */
enum { VU_TEXT_SIZE = 520 };
typedef struct valid_user {
    char user_name[VU_TEXT_SIZE];
    char domain[VU_TEXT_SIZE];
    char password[VU_TEXT_SIZE];
    int32_t password_flag;
} valid_user;
typedef struct user_pair {
    valid_user target; /* password_flag: the virtual password is checked */
    valid_user local;
    int32_t approve;
    int32_t stop_search;
    int32_t console_data;
    int32_t enabled;
    char* description;
    char** valid_on;
    char** requester_nodes;
    char** requester_users;
    char** requester_domains;
    char** requester_groups;
    char** requester_subnets;
    char** netmasks;
    char** requester_applications;
    int32_t requester_authenticated;
    char** requester_common_names;
    char** target_applications;
    char** time_frames;
    int32_t requester_ssl;
} user_pair;
KEYTABLES_API int vu_get_users(valid_user** list, int* count);
KEYTABLES_API int vu_em_get_users(valid_user** list, int* count, const char* file,
                                  int network_order);
KEYTABLES_API int vu_free_users_list(valid_user* list);
KEYTABLES_API int vu_set_users(const valid_user* list, int count, int quoting);
KEYTABLES_API int vu_get_user_pairs(user_pair** list, int* count);
KEYTABLES_API int vu_em_get_user_pairs(user_pair** list, int* count, const char* file);
KEYTABLES_API int vu_copy_user_pair(const user_pair* from, user_pair* to);
KEYTABLES_API void vu_free_user_pair(user_pair* pair);
KEYTABLES_API int vu_free_pairs_list(user_pair* list, int count);
KEYTABLES_API int vu_em_set_pairs(const user_pair* pairs, int count, const char* login_file,
                                  const char* rule_file, const char* rule_base,
                                  int transfer_engine);
KEYTABLES_API int vu_set_pairs(const user_pair* pairs, int count);

/* Enciphered logs: mode 0 creates the file afresh, 1 appends (creating a
 * missing file), 3 opens it as it is and writes nothing. Each open for
 * writing adds a header record; cvg_printf adds one line (cut at 1998
 * characters). A handle is used by one thread at a time. */
enum { CVG_OM_CREATE = 0, CVG_OM_APPEND = 1, CVG_OM_READONLY = 3 };
typedef struct enc_log enc_log;
KEYTABLES_API enc_log* cvg_allocate_handle(const char* file_name, int open_mode);
KEYTABLES_API int cvg_printf(enc_log* log, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
KEYTABLES_API void cvg_free_handle(enc_log* log);

/* A distribution's submit directory: a new directory "sprd_submit..." of
 * the J5 temporary directory, readable by its owner alone, holding job.cf,
 * core.cf and each named text (names are single path components, paths at
 * most 255 characters), every text passed through the cf engine. The
 * directory's name goes to dir (dir_size bytes); a failure leaves what was
 * written for the caller to remove. */
KEYTABLES_API int sprd_utils_create_submit_tmp_dir(char** dir);
KEYTABLES_API int sprd_utils_prepare_submit(const char* job_text, const char* core_text, int count,
                                            const char* const* names, const char* const* texts,
                                            char* dir, size_t dir_size);

/* How many of a distribution's edges must complete for it to succeed, from
 * its job file (a handle bound to the distribution job file's table): every
 * edge when "All Edges Required" is set, else "Minimum Participating Nodes"
 * (at least 1). 0 with the reason on the error stack when that minimum is
 * more than the distribution's edges. */
KEYTABLES_API int keytables_distribution_required_edges(conf_handle* distribution, int32_t edges,
                                                        int32_t* required);

/* IIS metabase replication: the job file's settings of the element a job
 * replicates (a web site, a virtual directory or an application pool),
 * their checks, and the scripts that create, import, delete and browse
 * elements and check the host's tools. Failures carry the facility IISMB. */
enum {
    RPL_IIS_METABASE_REPLICATION_TYPE = 139, /* job-file constants */
    RPL_IIS_METABASE_ELEMENT_TYPE = 1301,
    RPL_IIS_METABASE_SYNC_LOGIC = 1324
};
enum { RPL_IIS_METABASE_ONLY = 1, RPL_CONTENT_AND_IIS_METABASE = 2 }; /* 0: content only */
enum {
    RPL_IIS_METABASE_WEB_SITE = 0,
    RPL_IIS_METABASE_VIRTUAL_DIRECTORY = 1,
    RPL_IIS_METABASE_APPLICATION_POOL = 2
};
/* Settings kept once per element type (getCfConstByMetabaseType). */
enum {
    E_IIS_METABASE_REPLICATE_ALL = 0,
    E_IIS_METABASE_SOURCE_NAME = 1,
    E_IIS_METABASE_SOURCE_KEY_GIVEN = 2,
    E_IIS_METABASE_SOURCE_KEY = 3,
    E_IIS_METABASE_TARGET_NAME = 4,
    E_IIS_METABASE_TARGET_KEY_GIVEN = 5,
    E_IIS_METABASE_TARGET_KEY = 6,
    E_IIS_METABASE_ATTRS_EXCLUDES_LIST = 7,
    E_IIS_METABASE_USE_DEFAULT_ATTRS_EXCLUDES_LIST = 8,
    E_IIS_APPLY_PATHS_AUTO_CONVERSION = 9,
    E_IIS_USE_FIND_REPLACE = 10,
    E_IIS_PATHS_REPLACE_FROM = 11,
    E_IIS_PATHS_REPLACE_TO = 12
};
/* Display texts (constant; "" for an unknown value). */
KEYTABLES_API const char* getMbRepTypeStr(int replication_type);
KEYTABLES_API const char* getMbEntityTypeStr(int element_type, int plural);
KEYTABLES_API const char* getMbLogicTypeStr(int logic);
/* A web site's identifier: the digits after "/LM/W3SVC/" in its key, into
 * buffer (size bytes); empty for an application pool, a key without them,
 * or digits that do not fit. Returns buffer. */
KEYTABLES_API char* getMbElementIdentifierStr(int element_type, const char* key, char* buffer,
                                              size_t size);
/* The job-file constant of a setting kind for an element type: -1 where an
 * application pool has no such setting; an unknown element type leaves
 * *constant as it was; an unknown kind fails (UNKTYP) with -1. */
KEYTABLES_API int getCfConstByMetabaseType(int element_type, int kind, int32_t* constant);
KEYTABLES_API int get_metabase_replication_type(conf_handle* job, int* type);
KEYTABLES_API int is_metabase_replication_job(conf_handle* job, int* flag);
/* "parent/child" split at its first "/" (neither half empty) into the
 * buffers of the given sizes; 0 when it cannot be split or does not fit. */
KEYTABLES_API int keytables_iis_metabase_extract_parent_and_child(const char* name, char* parent,
                                                                  size_t parent_size, char* child,
                                                                  size_t child_size);
/* Drops one trailing `sign` from the string field. */
KEYTABLES_API int cf_str_remove_end_sign(conf_handle* handle, int32_t constant, char sign);

/* Binding lines "[address]:port:[host header]" and "[address]:port", and
 * the whole metabase configuration of a job (handle bound to a table with
 * the job-file keys and, when from_handle is 1, "Run Type" 10411; run type
 * 1 is continuous update). 1 valid, 0 invalid with the reasons on the
 * stack, the line's message newest. */
KEYTABLES_API int keytables_iis_metabase_validate_server_bindings(const char* line);
KEYTABLES_API int keytables_iis_metabase_validate_ssl_bindings(const char* line);
KEYTABLES_API int keytables_iis_metabase_configuration_validity(conf_handle* job, int run_type,
                                                                int from_handle);

/* Result files of the metabase scripts: "name=value" lines. A record starts
 * zeroed; its heap texts are freed with free_metabase_script_result (after
 * a failure of handle_result_intern nothing is left to free). */
enum { MB_VERSION_SIZE = 52, MB_KEY_SIZE = 7804, MB_NAME_MAX = 255, MB_VALUE_MAX = 7800 };
typedef struct mb_script_res {
    char version[MB_VERSION_SIZE];
    int32_t status; /* -1 not given, 0 failure, 1 success */
    int32_t element_found;
    char metabase_key[MB_KEY_SIZE];
    int32_t key_type;
    int32_t sys_error_number;
    int32_t sys_facility_error_code;
    int32_t sys_error_code;
    char* sys_error_name;
    char* sys_message;
    char* advanced_message;
} mb_script_res;
typedef struct mb_snap_res {
    int32_t element_found;
    char metabase_key[MB_KEY_SIZE];
    int32_t key_type; /* 0..5 */
} mb_snap_res;
/* Operation kinds a result is checked for (others: general). */
enum {
    MB_KIND_TOOLS = 0,
    MB_KIND_BROWSE = 1,
    MB_KIND_SNAPSHOT = 2,
    MB_KIND_CREATE = 3,
    MB_KIND_TRANSFORM = 4,
    MB_KIND_IMPORT = 5,
    MB_KIND_DELETE = 6
};
KEYTABLES_API int handle_snapshot_result(const char* result_file, mb_snap_res* result);
KEYTABLES_API int handle_snapshot_result_with_alternate_res_fn(const char* result_file,
                                                               const char* alternate_file,
                                                               mb_snap_res* result);
KEYTABLES_API int handle_transform_result(const char* result_file);
KEYTABLES_API int handle_transform_result_with_alternate_res_fn(const char* result_file,
                                                                const char* alternate_file);
KEYTABLES_API int handle_result_intern(const char* result_file, const char* alternate_file,
                                       mb_script_res* record, int kind);
KEYTABLES_API int read_metabase_script_result_file(const char* file, mb_script_res* record);
KEYTABLES_API int check_metabase_script_result(mb_script_res* record, int kind);
KEYTABLES_API void free_metabase_script_result(mb_script_res* record);
/* Splits line at its first separator into name and value (buffers of the
 * given sizes; a half that does not fit fails); without one the whole
 * line is the value. */
KEYTABLES_API int extract_param_and_value(const char* line, char separator, char* name,
                                          size_t name_size, char* value, size_t value_size);

/* Parameter cf files of the create, import and delete operations and the
 * create's result cf file. */
enum {
    VX_CREATE_WORKING_DIR = 1,
    VX_CREATE_IIS_METABASE_ELEMENT_TYPE = 2,
    VX_CREATE_IIS_METABASE_NAME_FOR_CREATE = 3,
    VX_CREATE_IIS_METABASE_KEY_FOR_CREATE = 4,
    VX_CREATE_IIS_METABASE_KEY_TYPE_FOR_CREATE = 5,
    VX_CREATE_IIS_METABASE_PHYSICAL_DIR = 6,
    VX_CREATE_WS_USE_SPECIFIED_ID_ON_CREATION = 7,
    VX_CREATE_WS_ID_ON_CREATION = 8,
    VX_CREATE_WS_CONTINUE_ON_ID_FAILURE = 9,
    VX_CREATE_DEBUG_ON = 10,
    VX_CREATE_PRESERVE_FILES = 11
};
enum { VX_CREATED_IIS_METABASE_KEY = 1 };
enum {
    VX_IMPORT_WORKING_DIR = 1,
    VX_IMPORT_IIS_METABASE_ELEMENT_TYPE = 2,
    VX_IMPORT_SOURCE_IIS_METABASE_NAME = 3,
    VX_IMPORT_SOURCE_IIS_METABASE_KEY = 4,
    VX_IMPORT_SOURCE_IIS_METABASE_KEY_TYPE = 5,
    VX_IMPORT_TARGET_IIS_METABASE_NAME = 6,
    VX_IMPORT_TARGET_IIS_METABASE_KEY = 7,
    VX_IMPORT_TARGET_IIS_METABASE_KEY_TYPE = 8,
    VX_IMPORT_IIS_METABASE_IMPORT_LOGIC = 9,
    VX_IMPORT_IIS_METABASE_INCLUDE_CHILDREN = 10,
    VX_IMPORT_IIS_METABASE_INCLUDE_INHERIT = 11,
    VX_IMPORT_START_ELEMENT_AFTER_IMPORT = 12,
    VX_IMPORT_RESTART_IIS_AFTER_IMPORT = 13,
    VX_IMPORT_XML_FILE_NAME = 14,
    VX_IMPORT_DEBUG_ON = 15,
    VX_IMPORT_PRESERVE_FILES = 16,
    VX_IMPORT_ALL = 17
};
enum {
    VX_DELETE_WORKING_DIR = 1,
    VX_DELETE_IIS_METABASE_ELEMENT_TYPE = 2,
    VX_DELETE_IIS_METABASE_NAME_FOR_DELETE = 3,
    VX_DELETE_IIS_METABASE_KEY_FOR_DELETE = 4,
    VX_DELETE_IIS_METABASE_KEY_TYPE_FOR_DELETE = 5,
    VX_DELETE_DEBUG_ON = 6,
    VX_DELETE_PRESERVE_FILES = 7,
    VX_DELETE_ALL = 8
};
KEYTABLES_API const cf_key_def* GetIIsMetabaseCreateTable(void);
KEYTABLES_API int32_t GetIIsMetabaseCreateNum(void);
KEYTABLES_API const cf_key_def* GetIIsMetabaseCreateResultTable(void);
KEYTABLES_API int32_t GetIIsMetabaseCreateResultNum(void);
KEYTABLES_API const cf_key_def* GetIIsMetabaseImportTable(void);
KEYTABLES_API int32_t GetIIsMetabaseImportNum(void);
KEYTABLES_API const cf_key_def* GetIIsMetabaseDeleteTable(void);
KEYTABLES_API int32_t GetIIsMetabaseDeleteNum(void);

/* The metabase scripts, run by the script host ("cscript" on the search
 * path) with the caller's identity. Create, import and delete work in the
 * parameter file's working directory; browse leaves an XML file in the
 * temporary directory whose name goes to xml_name (size bytes) and which
 * the caller owns; the tools check (working_dir may be NULL) tells whether
 * this host can replicate the metabase. Intermediate files are removed
 * unless the parameters keep them. Hosts without a script host answer the
 * tools check with CSCRIPT, the others with their "Error during IIS
 * Metabase ..." text above the failed start. */
KEYTABLES_API int keytables_iis_metabase_create(const char* params_cf, const char* result_cf);
KEYTABLES_API int keytables_iis_metabase_import(const char* params_cf);
KEYTABLES_API int keytables_iis_metabase_delete(const char* params_cf);
KEYTABLES_API int keytables_iis_metabase_browse(char* xml_name, size_t size);
KEYTABLES_API int keytables_iis_metabase_check_tools(const char* working_dir, int debug,
                                                     int preserve);

/* The installation's default list of metabase attributes left out of a
 * comparison (Metabase/iis_metabase_default_excludes.dat; "#" comments
 * and blank lines skipped; no file: an empty list), freed with
 * keytables_iis_metabase_free_default_excludes. */
KEYTABLES_API int keytables_iis_metabase_get_default_excludes(char*** excludes, int* count);
KEYTABLES_API void keytables_iis_metabase_free_default_excludes(char*** excludes);

BASELIB_EXTERN_C_END

#endif
