"""The comgate module against a running controller.

The C++ road test starts the connection server and the scheduler, submits
a job named "cgroad" and runs this script with COMGATE_PORT, COMGATE_USER,
COMGATE_PASSWORD and COMGATE_JOB in the environment.
"""
import ast
import datetime
import os
import threading
import unittest

import comgate

PORT = int(os.environ["COMGATE_PORT"])
USER = os.environ["COMGATE_USER"]
PASSWORD = os.environ["COMGATE_PASSWORD"]
JOB = os.environ["COMGATE_JOB"]


def connected():
    api = comgate.qmt_api_2()
    api.controller = "127.0.0.1"
    api.user = USER
    api.password = PASSWORD
    api.use_ssl = 1
    api.port = PORT
    status = api.connect()
    assert status == comgate.QMT_STATUS.QMT_API_SUCCESS, api.get_last_error()
    return api


class Module(unittest.TestCase):
    def test_a_new_session_object_has_its_defaults(self):
        api = comgate.qmt_api_2()
        self.assertEqual(api.port, 2837)
        self.assertIsNone(api.controller)
        self.assertEqual(api.use_ssl, 0)
        api.password = "secret"
        self.assertNotEqual(api.scrambled_password, "secret")
        with self.assertRaises(AttributeError):
            api.password

    def test_hidden_members_work_but_are_not_offered(self):
        api = comgate.comgate_api()
        self.assertNotIn("nothing_job", dir(api))
        self.assertIn("hold_job", dir(api))
        self.assertEqual(api.nothing_job("", ""), comgate.QMT_STATUS.QMT_API_ERROR)
        self.assertEqual(comgate.comgate_api.hold_job.__doc__, "hold job")

    def test_apartment_objects_answer_only_on_their_thread(self):
        jobs = comgate.qmt_jobs_list()
        api = comgate.qmt_api_2()
        seen = {}

        def other():
            try:
                jobs.count
            except comgate.ComError as error:
                seen["list"] = error.hresult
            seen["api"] = api.port

        worker = threading.Thread(target=other)
        worker.start()
        worker.join()
        self.assertEqual(seen, {"list": 0x8001010E, "api": 2837})

    def test_an_unregistered_progid_is_refused(self):
        with self.assertRaises(comgate.ComError) as caught:
            comgate.create_object("Comgate.no_such_class")
        self.assertEqual(caught.exception.hresult, 0x80040154)

    def test_the_stub_names_what_the_module_binds(self):
        stub = os.path.join(os.path.dirname(comgate.__file__), "comgate.pyi")
        with open(stub, encoding="utf-8") as text:
            tree = ast.parse(text.read())
        classes = [node for node in tree.body if isinstance(node, ast.ClassDef)]
        self.assertGreater(len(classes), 10)
        for node in classes:
            bound = getattr(comgate, node.name)
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    self.assertTrue(hasattr(bound, member.name), f"{node.name}.{member.name}")

    def test_an_empty_list_refuses_its_companions(self):
        jobs = comgate.qmt_jobs_list()
        self.assertEqual((jobs.count, jobs.eol, jobs.fol, jobs.job_type, jobs.filter_job_type), (0, 1, 1, 8, 72))
        with self.assertRaises(comgate.ComError) as caught:
            jobs.replication_info
        self.assertEqual(caught.exception.hresult, 0x80004005)


class Road(unittest.TestCase):
    def setUp(self):
        self.api = connected()

    def test_a_list_walks_and_reads_every_family(self):
        jobs = comgate.qmt_jobs_list()
        self.assertEqual(jobs.attach(self.api), comgate.QMT_STATUS.QMT_API_SUCCESS)
        jobs.filter_job_id = JOB
        self.assertEqual(jobs.query(), 0, self.api.get_last_error())
        self.assertEqual(jobs.count, 1)
        self.assertEqual(jobs.job_id, JOB)
        self.assertIs(jobs.job_type, comgate.QMT_OPERATION_TYPES.QMT_REPLICATION)
        info = jobs.replication_info
        self.assertEqual(info.job_id, JOB)
        self.assertEqual(info.name, "cgroad")
        self.assertIsInstance(info.state, comgate.QMT_JOB_STATES)
        self.assertIsInstance(info.create_target, int)
        self.assertIsInstance(info.total_bytes_transfered, str)
        self.assertIsInstance(info.reports_existing, list)
        self.assertIsInstance(info.multi_streams_info, list)
        schedule = info.schedule_info
        self.assertIs(info.schedule_info, schedule)
        submitted = schedule.submit_vt_time
        self.assertIsInstance(submitted, datetime.datetime)
        self.assertEqual(submitted, datetime.datetime.fromtimestamp(schedule.submit_time))
        self.assertEqual(schedule.recovery_attempts, schedule.current_num_of_retries)
        self.assertIsNone(schedule.end_vt_time)
        self.assertEqual(jobs.next(), 0)
        self.assertEqual(jobs.eol, 1)

    def test_a_report_comes_as_one_text_and_line_by_line(self):
        status, report = self.api.get_job_report(None, JOB, "general")
        self.assertEqual(status, 0, self.api.get_last_error())
        self.assertEqual(report, "alpha\r\nbeta\r\n")
        first = comgate.comgate_api()
        self.assertEqual(first.set_port(PORT), 0)
        self.assertEqual(first.connect("127.0.0.1", USER, PASSWORD, None, None, 1), 0)
        reader = comgate.qmt_report_reader()
        self.assertEqual(first.get_report_reader(JOB, "general", reader), 0)
        self.assertEqual(reader.read_line(), (1, "alpha"))
        self.assertEqual(reader.read_line(), (1, ""))
        self.assertEqual(reader.read_line(), (1, "beta"))
        self.assertEqual(reader.read_line(), (0, None))
        reader.rewind()
        self.assertEqual(reader.read_line(), (1, "alpha"))

    def test_a_failed_submit_gives_an_empty_id(self):
        status, job_id = self.api.submit_job("-no_such_qualifier")
        self.assertNotEqual(status, 0)
        self.assertEqual(job_id, "")


if __name__ == "__main__":
    unittest.main()
