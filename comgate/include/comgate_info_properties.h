/* The read-only properties of the information interfaces, one row each:
 * X(dispid, name, type, family, API constant, help string). The interfaces,
 * their dispatch, the Python binding and its stub are all made from these
 * rows. Families (how a property reads its job field):
 *   kInt, kBool        a number of the field (0 when there is none)
 *   kText              the field's text (null when there is none)
 *   kBigText           a big count as decimal text
 *   kBigNumber         a big count as a long
 *   kIntList, kTextList  the field's values as an array of VARIANTs
 *   kIntText           a number of the field as decimal text
 *   kDate              seconds since 1970 as a local date (null for 0)
 *   kJobId             the job's id
 *   kReports           the names of the job's existing reports
 *   kSchedule          the schedule object of the same job
 *   kHandle            the object's opaque handle number
 *   kZero, kNothing    always 0; nothing at all */
#ifndef COMGATE_INFO_PROPERTIES_H
#define COMGATE_INFO_PROPERTIES_H

#define COMGATE_REPLICATION_INFO_PROPERTIES(X)                                                     \
    X(101, private_struct, LONG, kZero, 0, nullptr)                                                \
    X(102, job_id, BSTR, kText, 510, "job id")                                                     \
    X(103, state, QMT_JOB_STATES, kInt, 502, "state")                                              \
    X(104, stage, QMT_JOB_STAGES, kInt, 2154, "stage")                                             \
    X(105, direction, QMT_JOB_DIRECTION, kInt, 2000, "direction")                                  \
    X(106, logic, QMT_JOB_LOGIC, kInt, 2009, "logic")                                              \
    X(107, files_to_transfer, LONG, kInt, 2171, "files to transfer")                               \
    X(108, files_copied, LONG, kInt, 2130, "files copied")                                         \
    X(109, name, BSTR, kText, 2165, "name")                                                        \
    X(110, description, BSTR, kText, 2166, "description")                                          \
    X(111, satellite, BSTR, kText, 600, "satellite")                                               \
    X(112, source_dir, BSTR, kText, 2001, "source dir")                                            \
    X(113, target_dir, BSTR, kText, 2004, "target dir")                                            \
    X(114, completion_msg, BSTR, kText, 556, "completion msg")                                     \
    X(115, submit_time, LONG, kInt, 537, "submit time")                                            \
    X(116, scheduled_time, LONG, kInt, 539, "scheduled time")                                      \
    X(117, existing_reports, LONG, kInt, 2229, "existing reports")                                 \
    X(118, transfer_reports_num, LONG, kZero, 0, "transfer reports num")                           \
    X(119, run_type, QMT_RUN_TYPE, kInt, 530, "run type")                                          \
    X(120, status_color, LONG, kInt, 531, "status color")                                          \
    X(121, attempts, LONG, kInt, 540, "attempts")                                                  \
    X(122, actual_streams_number, LONG, kInt, 2125, "actual streams number")                       \
    X(123, files_failed_to_copy, LONG, kInt, 2134, "files failed to copy")                         \
    X(124, files_deleted, LONG, kInt, 2278, "files deleted")                                       \
    X(125, total_bytes_transfered, BSTR, kBigText, 2224, "total_bytes transfered")                 \
    X(126, controller_user, BSTR, kText, 559, "controller user")                                   \
    X(127, controller_domain, BSTR, kText, 560, "controller domain")                               \
    X(128, schedule_option, QMT_RUN_OPTION, kInt, 520, "schedule option")                          \
    X(130, private_handle, LONG, kHandle, 0, nullptr)                                              \
    X(131, create_target, LONG, kBool, 2006, "property create_target")                             \
    X(132, all_files, LONG, kBool, 2007, "property all_files")                                     \
    X(133, confirm, LONG, kBool, 2008, "property confirm")                                         \
    X(134, sync_logic, LONG, kInt, 2009, "property sync_logic")                                    \
    X(135, ignore_win_invalid_filenames, LONG, kBool, 2013,                                        \
      "property ignore_win_invalid_filenames")                                                     \
    X(136, purge_folders, LONG, kBool, 2014, "property purge_folders")                             \
    X(137, acl_detect, LONG, kBool, 2015, "property acl_detect")                                   \
    X(138, minimal_purge_age, LONG, kInt, 2017, "property minimal_purge_age")                      \
    X(139, copy_shares_mask, LONG, kInt, 2018, "property copy_shares_mask")                        \
    X(140, snapshot_abort_on_inaccesible_file, LONG, kBool, 2022,                                  \
      "property snapshot_abort_on_inaccesible_file")                                               \
    X(141, snapshot_reduce_cpu_level_controller, LONG, kInt, 2023,                                 \
      "property snapshot_reduce_cpu_level_controller")                                             \
    X(142, snapshot_reduce_cpu_level_satellite, LONG, kInt, 2024,                                  \
      "property snapshot_reduce_cpu_level_satellite")                                              \
    X(143, snapshot_abort_on_transfer_error, LONG, kBool, 2051,                                    \
      "property snapshot_abort_on_transfer_error")                                                 \
    X(144, snapshot_abort_on_delete_error, LONG, kBool, 2052,                                      \
      "property snapshot_abort_on_delete_error")                                                   \
    X(145, snapshot_wan_compression, LONG, kBool, 2075, "property snapshot_wan_compression")       \
    X(146, snapshot_wan_bandwidth, BSTR, kText, 2076, "property snapshot_wan_bandwidth")           \
    X(147, use_ssl, LONG, kBool, 2073, "property use_ssl")                                         \
    X(148, copy_root_security, LONG, kBool, 2074, "property copy_root_security")                   \
    X(149, transfer_engine, LONG, kInt, 2057, "property transfer_engine")                          \
    X(150, controller_platform, BSTR, kText, 2025, "property controller_platform")                 \
    X(151, controller_file_system, BSTR, kText, 2026, "property controller_file_system")           \
    X(152, satellite_file_system, BSTR, kText, 2027, "property satellite_file_system")             \
    X(153, udl_source_type, LONG, kInt, 2028, "property udl_source_type")                          \
    X(154, udl_name, BSTR, kText, 2029, "property udl_name")                                       \
    X(155, handling_unix_links_to_files, LONG, kInt, 2031,                                         \
      "property handling_unix_links_to_files")                                                     \
    X(156, handling_unix_links_to_directories, LONG, kInt, 2032,                                   \
      "property handling_unix_links_to_directories")                                               \
    X(157, follow_unix_links_to_directories, LONG, kBool, 2033,                                    \
      "property follow_unix_links_to_directories")                                                 \
    X(158, write_unix_link_security, LONG, kBool, 2034, "property write_unix_link_security")       \
    X(159, preserve_unix_file_permissions, LONG, kBool, 2035,                                      \
      "property preserve_unix_file_permissions")                                                   \
    X(160, preserve_unix_file_ownership, LONG, kBool, 2036,                                        \
      "property preserve_unix_file_ownership")                                                     \
    X(161, ignore_unix_hidden_files, LONG, kBool, 2037, "property ignore_unix_hidden_files")       \
    X(162, set_dir_permission, LONG, kBool, 2039, "property set_dir_permission")                   \
    X(163, dir_permission, BSTR, kText, 2040, "property dir_permission")                           \
    X(164, set_file_permission, LONG, kBool, 2041, "property set_file_permission")                 \
    X(165, file_permission, BSTR, kText, 2042, "property file_permission")                         \
    X(166, set_root_permission, LONG, kBool, 2043, "property set_root_permission")                 \
    X(167, root_permission, BSTR, kText, 2045, "property root_permission")                         \
    X(168, set_dir_permission_on_creation, LONG, kBool, 2044,                                      \
      "property set_dir_permission_on_creation")                                                   \
    X(169, replicate_on_empty_source, LONG, kBool, 2053, "property replicate_on_empty_source")     \
    X(170, handling_duplicate_file_names, BSTR, kIntText, 2054,                                    \
      "property handling_duplicate_file_names")                                                    \
    X(171, multi_streams_number, LONG, kInt, 2125, "property multi_streams_number")                \
    X(172, rename_hook, BSTR, kText, 2065, "property rename_hook")                                 \
    X(173, rename_hook_param, BSTR, kText, 2066, "property rename_hook_param")                     \
    X(174, preserve_unix_file_permissions_to_temp, LONG, kBool, 2067,                              \
      "property preserve_unix_file_permissions_to_temp")                                           \
    X(175, preserve_unix_file_ownership_to_temp, LONG, kBool, 2068,                                \
      "property preserve_unix_file_ownership_to_temp")                                             \
    X(176, ads_detect_type, LONG, kInt, 2078, "property ads_detect_type")                          \
    X(177, mac_specs, VARIANT, kTextList, 2077, "property mac_specs")                              \
    X(178, copy_dir_permission_on_creation, LONG, kBool, 2080,                                     \
      "property copy_dir_permission_on_creation")                                                  \
    X(179, delete_before_transfer, LONG, kBool, 2081, "property delete_before_transfer")           \
    X(180, transfer_report_style, LONG, kInt, 2085, "property transfer_report_style")              \
    X(181, include_non_recursive_specs, VARIANT, kTextList, 2089,                                  \
      "property include_non_recursive_specs")                                                      \
    X(182, include_recursive_specs, VARIANT, kTextList, 2090, "property include_recursive_specs")  \
    X(183, exclude_non_recursive_specs, VARIANT, kTextList, 2091,                                  \
      "property exclude_non_recursive_specs")                                                      \
    X(184, exclude_recusive_specs, VARIANT, kTextList, 2092, "property exclude_recusive_specs")    \
    X(185, local_pre_command, BSTR, kText, 2095, "property local_pre_command")                     \
    X(186, local_pre_command_param, BSTR, kText, 2096, "property local_pre_command_param")         \
    X(187, remote_pre_command, BSTR, kText, 2097, "property remote_pre_command")                   \
    X(188, remote_pre_command_param, BSTR, kText, 2098, "property remote_pre_command_param")       \
    X(189, pre_command_timeout, LONG, kInt, 2105, "property pre_command_timeout")                  \
    X(190, remote_post_command, BSTR, kText, 2102, "property remote_post_command")                 \
    X(191, remote_post_command_param, BSTR, kText, 2103, "property remote_post_command_param")     \
    X(192, local_post_command, BSTR, kText, 2100, "property local_post_command")                   \
    X(193, local_post_command_param, BSTR, kText, 2101, "property local_post_command_param")       \
    X(194, post_command_timeout, LONG, kInt, 2104, "property post_command_timeout")                \
    X(195, snapshot_tolerance, LONG, kInt, 2107, "property snapshot_tolerance")                    \
    X(196, pre_commands_tolerance, LONG, kInt, 2108, "property pre_commands_tolerance")            \
    X(197, remote_os, BSTR, kText, 2121, "property remote_os")                                     \
    X(198, multi_streams_info, VARIANT, kIntList, 2124, "property multi_streams_info")             \
    X(199, actual_multi_streams_num, LONG, kInt, 2125, "property actual_multi_streams_num")        \
    X(200, num_of_files_per_stream, VARIANT, kIntList, 2126, "property num_of_files_per_stream")   \
    X(201, num_of_files_copied_per_stream, VARIANT, kIntList, 2127,                                \
      "property num_of_files_copied_per_stream")                                                   \
    X(202, num_of_files_failed_per_stream, VARIANT, kIntList, 2128,                                \
      "property num_of_files_failed_per_stream")                                                   \
    X(203, total_transfered_file_size, BSTR, kBigText, 2129,                                       \
      "property total_transfered_file_size")                                                       \
    X(204, total_files_transfered, LONG, kInt, 2130, "property total_files_transfered")            \
    X(205, total_files_failed, LONG, kInt, 2134, "property total_files_failed")                    \
    X(206, state_msg, BSTR, kText, 2153, "property state_msg")                                     \
    X(207, satellite_os_type, BSTR, kText, 2158, "property satellite_os_type")                     \
    X(208, local_pre_command_executed, LONG, kBool, 2159, "property local_pre_command_executed")   \
    X(209, local_post_command_executed, LONG, kBool, 2160, "property local_post_command_executed") \
    X(210, remote_pre_command_executed, LONG, kBool, 2161, "property remote_pre_command_executed") \
    X(211, remote_post_command_executed, LONG, kBool, 2162,                                        \
      "property remote_post_command_executed")                                                     \
    X(212, rollback_enabled, LONG, kBool, 2300, "property rollback_enabled")                       \
    X(213, rollback_recording_dir, BSTR, kText, 2301, "property rollback_recording_dir")           \
    X(214, rollback_encrypt, LONG, kBool, 2302, "property rollback_encrypt")                       \
    X(215, rollback_compress, LONG, kBool, 2303, "property rollback_compress")                     \
    X(216, rollback_purge_after, LONG, kInt, 2305, "property rollback_purge_after")                \
    X(217, rollback_abort_on_error, LONG, kBool, 2307, "property rollback_abort_on_error")         \
    X(218, rollback_recording_unique_dir, BSTR, kText, 2306,                                       \
      "property rollback_recording_unique_dir")                                                    \
    X(219, reports_existing, VARIANT, kReports, 2229, "property reports_existing")                 \
    X(220, reports_success_exiting, VARIANT, kNothing, 0, "property reports_success_exiting")      \
    X(221, timeout_send, LONG, kInt, 2290, "property timeout_send")                                \
    X(222, timeout_recv, LONG, kInt, 2291, "property timeout_recv")                                \
    X(223, timeout_connect, LONG, kInt, 2292, "property timeout_connect")                          \
    X(224, timeout_wan_send, LONG, kInt, 2293, "property timeout_wan_send")                        \
    X(225, timeout_wan_recv, LONG, kInt, 2294, "property timeout_wan_recv")                        \
    X(226, timeout_wan_connect, LONG, kInt, 2295, "property timeout_wan_connect")                  \
    X(227, timeout_lan_send, LONG, kInt, 2296, "property timeout_lan_send")                        \
    X(228, timeout_lan_recv, LONG, kInt, 2297, "property timeout_lan_recv")                        \
    X(229, timeout_lan_connect, LONG, kInt, 2298, "property timeout_lan_connect")                  \
    X(230, maintain_prior_security_on_target, LONG, kBool, 2310,                                   \
      "property maintain_prior_security_on_target")                                                \
    X(231, transfer_uid, LONG, kBool, 2046, "property transfer_uid")                               \
    X(232, transfer_gid, LONG, kBool, 2047, "property transfer_gid")                               \
    X(233, transfer_suid, LONG, kBool, 2048, "property transfer_suid")                             \
    X(234, transfer_sgid, LONG, kBool, 2049, "property transfer_sgid")                             \
    X(235, snapshot_tolerance_pre_commands, LONG, kInt, 2108,                                      \
      "property snapshot_tolerance_pre_commands")                                                  \
    X(236, transfer_state, LONG, kInt, 2155, "property transfer_state")                            \
    X(237, statistics_source_files_replicate, LONG, kInt, 2171,                                    \
      "property statistics_source_files_replicate")                                                \
    X(238, statistics_target_files_pre_delete, LONG, kInt, 2173,                                   \
      "property statistics_target_files_pre_delete")                                               \
    X(239, statistics_target_files_post_delete, LONG, kInt, 2175,                                  \
      "property statistics_target_files_post_delete")                                              \
    X(240, statistics_source_files_failed, LONG, kInt, 2176,                                       \
      "property statistics_source_files_failed")                                                   \
    X(241, statistics_source_files_acl_modify, LONG, kInt, 2178,                                   \
      "property statistics_source_files_acl_modify")                                               \
    X(242, statistics_source_files_unix_security_modify, LONG, kInt, 2179,                         \
      "property statistics_source_files_unix_security_modify")                                     \
    X(243, statistics_source_dirs_acl_modify, LONG, kInt, 2182,                                    \
      "property statistics_source_dirs_acl_modify")                                                \
    X(244, statistics_source_dirs_unix_security_modify, LONG, kInt, 2183,                          \
      "property statistics_source_dirs_unix_security_modify")                                      \
    X(245, statistics_target_dirs_pre_delete, LONG, kInt, 2184,                                    \
      "property statistics_target_dirs_pre_delete")                                                \
    X(246, statistics_target_dirs_post_delete, LONG, kInt, 2185,                                   \
      "property statistics_target_dirs_post_delete")                                               \
    X(247, statistics_source_files_ads_modify, LONG, kInt, 2186,                                   \
      "property statistics_source_files_ads_modify")                                               \
    X(248, statistics_source_dirs_ads_modify, LONG, kInt, 2187,                                    \
      "property statistics_source_dirs_ads_modify")                                                \
    X(249, zl_time_tolerance, LONG, kInt, 2189, "property zl_time_tolerance")                      \
    X(250, zl_username, BSTR, kText, 2190, "property zl_username")                                 \
    X(251, zl_password, BSTR, kText, 2191, "property zl_password")                                 \
    X(252, zl_domain, BSTR, kText, 2192, "property zl_domain")                                     \
    X(253, zl_verification, BSTR, kText, 2195, "property zl_verification")                         \
    X(254, zl_override_after_completion, LONG, kBool, 2196,                                        \
      "property zl_override_after_completion")                                                     \
    X(255, zl_compression, BSTR, kText, 2197, "property zl_compression")                           \
    X(256, zl_do_not_compress, BSTR, kText, 2198, "property zl_do_not_compress")                   \
    X(257, zl_bandwidth_style, LONG, kInt, 2199, "property zl_bandwidth_style")                    \
    X(258, zl_bandwidth, BSTR, kText, 2200, "property zl_bandwidth")                               \
    X(259, zl_bandwidth_ext, BSTR, kText, 2201, "property zl_bandwidth_ext")                       \
    X(260, zl_differential_transfer, LONG, kBool, 2202, "property zl_differential_transfer")       \
    X(261, zl_differential_min_size, LONG, kInt, 2203, "property zl_differential_min_size")        \
    X(262, zl_additional_qualifiers_transfer, BSTR, kText, 2204,                                   \
      "property zl_additional_qualifiers_transfer")                                                \
    X(263, zl_additional_qualifiers_replication, BSTR, kText, 2205,                                \
      "property zl_additional_qualifiers_replication")                                             \
    X(264, zl_controller_temp_dir, BSTR, kText, 2206, "property zl_controller_temp_dir")           \
    X(265, zl_satellite_temp_dir, BSTR, kText, 2207, "property zl_satellite_temp_dir")             \
    X(266, zl_abort_transfer_on_error, LONG, kBool, 2208, "property zl_abort_transfer_on_error")   \
    X(267, zl_port, LONG, kInt, 2209, "property zl_port")                                          \
    X(268, zl_internal_lan_port, LONG, kInt, 2210, "property zl_internal_lan_port")                \
    X(269, zl_use_alternate_port, LONG, kBool, 2211, "property zl_use_alternate_port")             \
    X(270, zl_bytes_transfered, LONG, kInt, 2213, "property zl_bytes_transfered")                  \
    X(271, zl_source_files, VARIANT, kTextList, 2214, "property zl_source_files")                  \
    X(272, zl_target_files, VARIANT, kTextList, 2215, "property zl_target_files")                  \
    X(273, zl_source_file, BSTR, kText, 2217, "property zl_source_file")                           \
    X(274, zl_target_file, BSTR, kText, 2218, "property zl_target_file")                           \
    X(275, zl_total_bytes_transfered, LONG, kBigNumber, 2224,                                      \
      "property zl_total_bytes_transfered")                                                        \
    X(276, email_recipients_success, VARIANT, kTextList, 2242,                                     \
      "property email_recipients_success")                                                         \
    X(277, email_attach_reports_success, VARIANT, kTextList, 2243,                                 \
      "property email_attach_reports_success")                                                     \
    X(278, email_attach_user_files_success, VARIANT, kTextList, 2244,                              \
      "property email_attach_user_files_success")                                                  \
    X(279, email_recipients_error, VARIANT, kTextList, 2245, "property email_recipients_error")    \
    X(280, email_attach_reports_error, VARIANT, kTextList, 2246,                                   \
      "property email_attach_reports_error")                                                       \
    X(281, email_attach_user_files_error, VARIANT, kTextList, 2247,                                \
      "property email_attach_user_files_error")                                                    \
    X(282, email_recipients_abort, VARIANT, kTextList, 2248, "property email_recipients_abort")    \
    X(283, email_attach_reports_abort, VARIANT, kTextList, 2249,                                   \
      "property email_attach_reports_abort")                                                       \
    X(284, email_attach_user_files_abort, VARIANT, kTextList, 2250,                                \
      "property email_attach_user_files_abort")                                                    \
    X(285, file_list_action_type_success, BSTR, kText, 2252,                                       \
      "property file_list_action_type_success")                                                    \
    X(286, file_list_action_type_error, BSTR, kText, 2256, "property file_list_action_type_error") \
    X(287, file_list_action_type_abort, BSTR, kText, 2260, "property file_list_action_type_abort") \
    X(288, file_list_template_success, BSTR, kText, 2253, "property file_list_template_success")   \
    X(289, file_list_template_error, BSTR, kText, 2257, "property file_list_template_error")       \
    X(290, file_list_template_abort, BSTR, kText, 2261, "property file_list_template_abort")       \
    X(291, file_list_temp_dir_success, BSTR, kText, 2254, "property file_list_temp_dir_success")   \
    X(292, file_list_temp_dir_error, BSTR, kText, 2258, "property file_list_temp_dir_error")       \
    X(293, file_list_temp_dir_abort, BSTR, kText, 2262, "property file_list_temp_dir_abort")       \
    X(294, file_list_email_recipients_success, VARIANT, kTextList, 2255,                           \
      "property file_list_email_recipients_success")                                               \
    X(295, file_list_email_recipients_error, VARIANT, kTextList, 2259,                             \
      "property file_list_email_recipients_error")                                                 \
    X(296, file_list_email_recipients_abort, VARIANT, kTextList, 2263,                             \
      "property file_list_email_recipients_abort")                                                 \
    X(297, cu_last_total_bytes_transfered, BSTR, kBigText, 2276,                                   \
      "property cu_last_total_bytes_transfered")                                                   \
    X(298, cu_actual_streams_num, LONG, kInt, 2277, "property cu_actual_streams_num")              \
    X(299, cu_statistics_deleted, LONG, kInt, 2278, "property cu_statistics_deleted")              \
    X(300, cu_total_bytes_to_transfer, BSTR, kText, 2279, "property cu_total_bytes_to_transfer")   \
    X(301, schedule_info, Iqmt_schedule_info*, kSchedule, 0, "property schedule_info")             \
    X(302, abort_on_transfer_missing_files, LONG, kBool, 2407,                                     \
      "property abort_on_transfer_missing_files")

#define COMGATE_ROLLBACK_INFO_PROPERTIES(X)                                                        \
    X(1, private_handle, LONG, kHandle, 0, nullptr)                                                \
    X(2, name, BSTR, kText, 1500, "property name")                                                 \
    X(3, description, BSTR, kText, 1501, "property description")                                   \
    X(4, stage, QMT_JOB_STATES, kInt, 1503, "property stage")                                      \
    X(5, stage_msg, BSTR, kText, 1504, "property stage_msg")                                       \
    X(6, last_update, LONG, kInt, 1505, "property last_update")                                    \
    X(7, local_pre_command, BSTR, kText, 1517, "property local_pre_command")                       \
    X(8, local_pre_command_param, BSTR, kText, 1518, "property local_pre_command_param")           \
    X(9, remote_pre_command, BSTR, kText, 1519, "property remote_pre_command")                     \
    X(10, remote_pre_command_param, BSTR, kText, 1520, "property remote_pre_command_param")        \
    X(11, pre_command_timeout, LONG, kInt, 1521, "property pre_command_timeout")                   \
    X(12, local_post_command, BSTR, kText, 1523, "property local_post_command")                    \
    X(13, local_post_command_param, BSTR, kText, 1524, "property local_post_command_param")        \
    X(14, remote_post_command, BSTR, kText, 1525, "property remote_post_command")                  \
    X(15, remote_post_command_param, BSTR, kText, 1526, "property remote_post_command_param")      \
    X(16, post_command_timeout, LONG, kInt, 1527, "property post_command_timeout")                 \
    X(17, original_job_id, BSTR, kText, 1529, "property original_job_id")                          \
    X(18, rollback_to_time, BSTR, kText, 1530, "property rollback_to_time")                        \
    X(19, remote_node, BSTR, kText, 1533, "property remote_node")                                  \
    X(20, remote_user, BSTR, kText, 1534, "property remote_user")                                  \
    X(21, remote_domain, BSTR, kText, 1535, "property remote_domain")                              \
    X(22, use_ssl, LONG, kBool, 1536, "property use_ssl")                                          \
    X(23, timeout_send, LONG, kInt, 1537, "property timeout_send")                                 \
    X(24, timeout_recv, LONG, kInt, 1538, "property timeout_recv")                                 \
    X(25, timeout_connect, LONG, kInt, 1539, "property timeout_connect")                           \
    X(26, rollback_recording_dir, BSTR, kText, 1540, "property rollback_recording_dir")            \
    X(27, rollback_encrypt, LONG, kBool, 1541, "property rollback_encrypt")                        \
    X(28, rollback_compress, LONG, kBool, 1542, "property rollback_compress")                      \
    X(29, target_dir, BSTR, kText, 1543, "property target_dir")                                    \
    X(30, was_upload, LONG, kBool, 1544, "property was_upload")                                    \
    X(31, port, LONG, kInt, 1548, "property port")                                                 \
    X(32, reports_existing, VARIANT, kReports, 2229, "property reports_existing")                  \
    X(33, success_exit_command, BSTR, kText, 1555, "property success_exit_command")                \
    X(34, success_exit_command_param, BSTR, kText, 1556, "property success_exit_command_param")    \
    X(35, error_exit_command, BSTR, kText, 1557, "property error_exit_command")                    \
    X(36, error_exit_command_param, BSTR, kText, 1558, "property error_exit_command_param")        \
    X(37, abort_exit_command, BSTR, kText, 1559, "property abort_exit_command")                    \
    X(38, abort_exit_command_param, BSTR, kText, 1560, "property abort_exit_command_param")        \
    X(39, email_recipients_success, VARIANT, kTextList, 1562, "property email_recipients_success") \
    X(40, email_recipients_error, VARIANT, kTextList, 1565, "property email_recipients_error")     \
    X(41, email_recipients_abort, VARIANT, kTextList, 1568, "property email_recipients_abort")     \
    X(42, email_attach_reports_success, VARIANT, kTextList, 1563,                                  \
      "property email_attach_reports_success")                                                     \
    X(43, email_attach_reports_error, VARIANT, kTextList, 1566,                                    \
      "property email_attach_reports_error")                                                       \
    X(44, email_attach_reports_abort, VARIANT, kTextList, 1569,                                    \
      "property email_attach_reports_abort")                                                       \
    X(45, email_attach_user_files_success, VARIANT, kTextList, 1564,                               \
      "property email_attach_user_files_success")                                                  \
    X(46, email_attach_user_files_error, VARIANT, kTextList, 1567,                                 \
      "property email_attach_user_files_error")                                                    \
    X(47, email_attach_user_files_abort, VARIANT, kTextList, 1570,                                 \
      "property email_attach_user_files_abort")                                                    \
    X(48, file_list_action_type_success, BSTR, kText, 1572,                                        \
      "property file_list_action_type_success")                                                    \
    X(49, file_list_action_type_error, BSTR, kText, 1576, "property file_list_action_type_error")  \
    X(50, file_list_action_type_abort, BSTR, kText, 1580, "property file_list_action_type_abort")  \
    X(51, file_list_template_success, BSTR, kText, 1573, "property file_list_template_success")    \
    X(52, file_list_template_error, BSTR, kText, 1577, "property file_list_template_error")        \
    X(53, file_list_template_abort, BSTR, kText, 1581, "property file_list_template_abort")        \
    X(54, file_list_temp_dir_success, BSTR, kText, 1574, "property file_list_temp_dir_success")    \
    X(55, file_list_temp_dir_error, BSTR, kText, 1578, "property file_list_temp_dir_error")        \
    X(56, file_list_temp_dir_abort, BSTR, kText, 1582, "property file_list_temp_dir_abort")        \
    X(57, file_list_email_recipients_success, VARIANT, kTextList, 1575,                            \
      "property file_list_email_recipients_success")                                               \
    X(58, file_list_email_recipients_error, VARIANT, kTextList, 1579,                              \
      "property file_list_email_recipients_error")                                                 \
    X(59, file_list_email_recipients_abort, VARIANT, kTextList, 1583,                              \
      "property file_list_email_recipients_abort")                                                 \
    X(60, schedule_info, Iqmt_schedule_info*, kSchedule, 0, "property schedule_info")              \
    X(61, job_id, BSTR, kJobId, 0, "property job_id")

#define COMGATE_SCHEDULE_INFO_PROPERTIES(X)                                               \
    X(1, private_handle, LONG, kHandle, 0, nullptr)                                       \
    X(2, hold_mode, LONG, kInt, 507, "property hold_mode")                                \
    X(3, priority, LONG, kInt, 509, "property priority")                                  \
    X(4, father_id, BSTR, kText, 511, "property father_id")                               \
    X(5, job_group, BSTR, kText, 513, "property job_group")                               \
    X(6, max_archived, LONG, kInt, 515, "property max_archived")                          \
    X(7, run_option, LONG, kInt, 520, "property run_option")                              \
    X(8, hold_until, LONG, kInt, 521, "property hold_until")                              \
    X(9, every_minute, LONG, kInt, 522, "property every_minute")                          \
    X(10, daily_hour, LONG, kInt, 523, "property daily_hour")                             \
    X(11, daily_minute, LONG, kInt, 524, "property daily_minute")                         \
    X(12, weekly, BSTR, kText, 525, "property weekly")                                    \
    X(13, concurrent, LONG, kInt, 526, "property concurrent")                             \
    X(14, terminate_after, LONG, kInt, 527, "property terminate_after")                   \
    X(15, filename, BSTR, kText, 528, "property filename")                                \
    X(16, sat_filename, BSTR, kText, 529, "property sat_filename")                        \
    X(17, run_type, LONG, kInt, 530, "property run_type")                                 \
    X(18, cu_color, LONG, kInt, 531, "property cu_color")                                 \
    X(19, demand, LONG, kBool, 532, "property demand")                                    \
    X(20, authorized_users, VARIANT, kTextList, 533, "property authorized_users")         \
    X(21, authorized_groups, VARIANT, kTextList, 534, "property authorized_groups")       \
    X(22, cu_max_sync_delay, LONG, kInt, 535, "property cu_max_sync_delay")               \
    X(23, submit_time, LONG, kInt, 537, "property submit_time")                           \
    X(24, next_schedule, LONG, kInt, 539, "property next_schedule")                       \
    X(25, current_num_of_retries, LONG, kInt, 540, "property current_num_of_retries")     \
    X(26, current_interval, LONG, kInt, 541, "property current_interval")                 \
    X(27, end_time, LONG, kInt, 542, "property end_time")                                 \
    X(28, next_schedule_str, LONG, kInt, 543, "property next_schedule_str")               \
    X(29, num_of_retries, LONG, kInt, 545, "property num_of_retries")                     \
    X(30, interval, LONG, kInt, 546, "property interval")                                 \
    X(31, factor, LONG, kInt, 547, "property factor")                                     \
    X(32, max_interval, LONG, kInt, 548, "property max_interval")                         \
    X(33, sat_check_interval, LONG, kInt, 549, "property sat_check_interval")             \
    X(34, application_exit_msg, VARIANT, kTextList, 556, "property application_exit_msg") \
    X(35, user_name, BSTR, kText, 559, "property user_name")                              \
    X(36, user_domain, BSTR, kText, 560, "property user_domain")                          \
    X(37, purge_abort, LONG, kInt, 594, "property purge_abort")                           \
    X(38, purge_error, LONG, kInt, 595, "property purge_error")                           \
    X(39, purge_success, LONG, kInt, 597, "property purge_success")                       \
    X(40, satellite, BSTR, kText, 600, "property satellite")                              \
    X(41, satellite_user_name, BSTR, kText, 601, "property satellite_user_name")          \
    X(42, satellite_user_domain, BSTR, kText, 602, "property satellite_user_domain")      \
    X(43, satellite_user_password, BSTR, kText, 603, "property satellite_user_password")  \
    X(44, demand_user, BSTR, kText, 607, "property demand_user")                          \
    X(45, demand_domain, BSTR, kText, 608, "property demand_domain")                      \
    X(46, demand_under_demanded_user_context, LONG, kBool, 610,                           \
      "property demand_under_demanded_user_context")                                      \
    X(47, recovery_attempts, LONG, kInt, 540, "current number of recovery attempts")      \
    X(48, end_vt_time, VARIANT, kDate, 542, "end_time as VT_DATE")                        \
    X(49, hold_until_vt_time, VARIANT, kDate, 521, "hold_until as VT_DATE")               \
    X(50, next_schedule_vt_time, VARIANT, kDate, 539, "next_schedule as VT_DATE")         \
    X(51, submit_vt_time, VARIANT, kDate, 537, "submit_time as VT_DATE")                  \
    X(52, state, QMT_JOB_STATES, kInt, 502, "property state")                             \
    X(53, daily, VARIANT, kTextList, 612, "property daily")
#endif
