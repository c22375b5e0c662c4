-- A script that exercises what a SQL file can hold: comments of every kind,
-- strings full of delimiters and escapes, executable comments, a SELECT and
-- a SHOW in the middle, routines and a trigger under DELIMITER, and a last
-- statement without a terminator. Run through the mariadb client and through
-- sabrel-run, it must leave the same tables, routines and triggers.

/*!40101 SET @saved_sql_mode = @@SQL_MODE */;
/*M!100200 SET @sabrel_marker = 'mariadb' */;

CREATE TABLE customers (
    id INT PRIMARY KEY,      -- the customer number
    name VARCHAR(100) NOT NULL,
    note TEXT                # free text
) DEFAULT CHARSET=utf8mb4 /*!50100 COMMENT='customers; with a semicolon' */;

CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, customer_id INT NOT NULL,
                     amount DECIMAL(10,2), created DATE);
CREATE TABLE audit (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(200)) DEFAULT CHARSET=utf8mb4;

DELIMITER //
CREATE TRIGGER orders_audit AFTER INSERT ON orders FOR EACH ROW
BEGIN
  -- every order leaves a line; the text holds a ';'
  INSERT INTO audit (what) VALUES (CONCAT('order ', NEW.id, '; amount ', NEW.amount));
END//

CREATE PROCEDURE add_orders(IN n INT)
BEGIN
  DECLARE i INT DEFAULT 0;
  /* one order per customer, round robin */
  WHILE i < n DO
    INSERT INTO orders (customer_id, amount, created)
      VALUES (1 + i MOD 200, i * 1.5, '2026-01-01' + INTERVAL i DAY);
    SET i = i + 1;
  END WHILE;
  SELECT COUNT(*) AS orders FROM orders;  # a result set the caller must read
  SELECT MAX(id) AS last_order FROM orders;
END//

CREATE FUNCTION shout(s VARCHAR(100)) RETURNS VARCHAR(110) DETERMINISTIC NO SQL
RETURN CONCAT(UPPER(s), '!')//
DELIMITER ;

INSERT INTO customers VALUES (1, 'Iza 1', 'path C:\\temp\\x');  -- inserted

INSERT INTO customers VALUES (2, 'Dawid 2', 'O''Brien\'s cousin'); # done
INSERT INTO customers VALUES (3, 'Stefan 3', 'tab\there');
INSERT INTO customers VALUES (4, 'Celina 4', 'O''Brien\'s cousin');  -- inserted

INSERT INTO customers VALUES (5, 'Ola 5', 'likes "quotes"'); # done
INSERT INTO customers VALUES (6, 'Magda 6', 'path C:\\temp\\x');/* x */
INSERT INTO customers VALUES (7, 'Dawid 7', 'emoji 🙂 and 東京'); # done
INSERT INTO customers VALUES (8, 'Stefan 8', '/* kept */ in text'); # done
INSERT INTO customers VALUES (9, 'Iza 9', '# not a comment');  -- inserted

INSERT INTO customers VALUES (10, 'Tomek 10', 'pays late; call first');
INSERT INTO customers VALUES (11, 'Stefan 11', 'backtick ` inside') ;
INSERT INTO customers VALUES (12, 'Celina 12', '# not a comment'); # done
INSERT INTO customers VALUES (13, 'Ewa 13', 'O''Brien\'s cousin');/* x */
INSERT INTO customers VALUES (14, 'Tomek 14', 'likes "quotes"');
INSERT INTO customers VALUES (15, 'Dawid 15', 'regular');
INSERT INTO customers VALUES (16, 'Iza 16', 'pays late; call first') ;
INSERT INTO customers VALUES (17, 'Norbert 17', '-- not a comment either');/* x */
INSERT INTO customers VALUES (18, 'Iza 18', 'backtick ` inside');/* x */
INSERT INTO customers VALUES (19, 'Róża 19', 'semicolons;;;');/* x */
INSERT INTO customers VALUES (20, 'Bartek 20', '# not a comment') ;
INSERT INTO customers VALUES (21, 'Łukasz 21', 'likes "quotes"');  -- inserted

INSERT INTO customers VALUES (22, 'Norbert 22', '-- not a comment either'); # done
INSERT INTO customers VALUES (23, 'Grażyna 23', 'likes "quotes"');  -- inserted

INSERT INTO customers VALUES (24, 'Celina 24', 'pays late; call first');  -- inserted

INSERT INTO customers VALUES (25, 'Iza 25', 'path C:\\temp\\x');  -- inserted

INSERT INTO customers VALUES (26, 'Piotr 26', 'path C:\\temp\\x'); # done
INSERT INTO customers VALUES (27, 'Łukasz 27', 'likes "quotes"'); # done
INSERT INTO customers VALUES (28, 'Filip 28', 'O''Brien\'s cousin');/* x */
INSERT INTO customers VALUES (29, 'Kasia 29', 'pays late; call first');/* x */
INSERT INTO customers VALUES (30, 'Róża 30', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (31, 'Grażyna 31', '# not a comment'); # done
INSERT INTO customers VALUES (32, 'Kasia 32', '-- not a comment either'); # done
INSERT INTO customers VALUES (33, 'Henryk 33', 'tab\there');
INSERT INTO customers VALUES (34, 'Róża 34', 'path C:\\temp\\x') ;
INSERT INTO customers VALUES (35, 'Ewa 35', 'backtick ` inside') ;
INSERT INTO customers VALUES (36, 'Henryk 36', 'tab\there'); # done
INSERT INTO customers VALUES (37, 'Iza 37', 'tab\there') ;
INSERT INTO customers VALUES (38, 'Iza 38', 'path C:\\temp\\x');  -- inserted

INSERT INTO customers VALUES (39, 'Anna 39', 'path C:\\temp\\x'); # done
INSERT INTO customers VALUES (40, 'Łukasz 40', 'likes "quotes"');  -- inserted

INSERT INTO customers VALUES (41, 'Stefan 41', 'semicolons;;;'); # done
INSERT INTO customers VALUES (42, 'Iza 42', 'regular');  -- inserted

INSERT INTO customers VALUES (43, 'Henryk 43', 'tab\there') ;
INSERT INTO customers VALUES (44, 'Żaneta 44', 'regular');/* x */
INSERT INTO customers VALUES (45, 'Henryk 45', 'O''Brien\'s cousin');
INSERT INTO customers VALUES (46, 'Żaneta 46', '# not a comment');  -- inserted

INSERT INTO customers VALUES (47, 'Róża 47', 'emoji 🙂 and 東京') ;
INSERT INTO customers VALUES (48, 'Kasia 48', 'likes "quotes"'); # done
INSERT INTO customers VALUES (49, 'Celina 49', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (50, 'Żaneta 50', '-- not a comment either');  -- inserted

INSERT INTO customers VALUES (51, 'Filip 51', 'likes "quotes"');  -- inserted

INSERT INTO customers VALUES (52, 'Iza 52', 'likes "quotes"');/* x */
INSERT INTO customers VALUES (53, 'Jan 53', 'likes "quotes"'); # done
INSERT INTO customers VALUES (54, 'Magda 54', 'emoji 🙂 and 東京') ;
INSERT INTO customers VALUES (55, 'Ola 55', 'path C:\\temp\\x'); # done
INSERT INTO customers VALUES (56, 'Żaneta 56', '# not a comment'); # done
INSERT INTO customers VALUES (57, 'Róża 57', '-- not a comment either');
INSERT INTO customers VALUES (58, 'Norbert 58', 'semicolons;;;'); # done
INSERT INTO customers VALUES (59, 'Ewa 59', 'tab\there') ;
INSERT INTO customers VALUES (60, 'Henryk 60', '-- not a comment either');/* x */
INSERT INTO customers VALUES (61, 'Henryk 61', 'pays late; call first');
INSERT INTO customers VALUES (62, 'Norbert 62', '# not a comment');
INSERT INTO customers VALUES (63, 'Kasia 63', '# not a comment'); # done
INSERT INTO customers VALUES (64, 'Filip 64', 'regular');/* x */
INSERT INTO customers VALUES (65, 'Piotr 65', 'semicolons;;;');
INSERT INTO customers VALUES (66, 'Dawid 66', '/* kept */ in text');/* x */
INSERT INTO customers VALUES (67, 'Jan 67', '# not a comment');
INSERT INTO customers VALUES (68, 'Anna 68', 'tab\there');  -- inserted

INSERT INTO customers VALUES (69, 'Bartek 69', '# not a comment') ;
INSERT INTO customers VALUES (70, 'Anna 70', 'tab\there');  -- inserted

INSERT INTO customers VALUES (71, 'Iza 71', 'likes "quotes"');/* x */
INSERT INTO customers VALUES (72, 'Jan 72', 'tab\there'); # done
INSERT INTO customers VALUES (73, 'Tomek 73', 'backtick ` inside'); # done
INSERT INTO customers VALUES (74, 'Henryk 74', 'tab\there');
INSERT INTO customers VALUES (75, 'Iza 75', 'O''Brien\'s cousin') ;
INSERT INTO customers VALUES (76, 'Bartek 76', 'regular'); # done
INSERT INTO customers VALUES (77, 'Stefan 77', 'semicolons;;;');  -- inserted

INSERT INTO customers VALUES (78, 'Bartek 78', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (79, 'Filip 79', 'backtick ` inside') ;
INSERT INTO customers VALUES (80, 'Ola 80', 'path C:\\temp\\x'); # done
INSERT INTO customers VALUES (81, 'Róża 81', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (82, 'Henryk 82', 'path C:\\temp\\x') ;
INSERT INTO customers VALUES (83, 'Anna 83', 'O''Brien\'s cousin'); # done
INSERT INTO customers VALUES (84, 'Dawid 84', 'regular') ;
INSERT INTO customers VALUES (85, 'Stefan 85', 'tab\there');  -- inserted

INSERT INTO customers VALUES (86, 'Grażyna 86', 'O''Brien\'s cousin'); # done
INSERT INTO customers VALUES (87, 'Bartek 87', 'backtick ` inside');  -- inserted

INSERT INTO customers VALUES (88, 'Celina 88', '-- not a comment either');  -- inserted

INSERT INTO customers VALUES (89, 'Róża 89', 'pays late; call first');
INSERT INTO customers VALUES (90, 'Żaneta 90', '-- not a comment either');/* x */
INSERT INTO customers VALUES (91, 'Jan 91', '/* kept */ in text'); # done
INSERT INTO customers VALUES (92, 'Magda 92', '# not a comment');
INSERT INTO customers VALUES (93, 'Ola 93', '-- not a comment either');  -- inserted

INSERT INTO customers VALUES (94, 'Filip 94', 'regular'); # done
INSERT INTO customers VALUES (95, 'Bartek 95', 'emoji 🙂 and 東京'); # done
INSERT INTO customers VALUES (96, 'Dawid 96', 'pays late; call first'); # done
INSERT INTO customers VALUES (97, 'Kasia 97', 'path C:\\temp\\x');/* x */
INSERT INTO customers VALUES (98, 'Kasia 98', 'regular'); # done
INSERT INTO customers VALUES (99, 'Tomek 99', 'path C:\\temp\\x'); # done
INSERT INTO customers VALUES (100, 'Iza 100', '/* kept */ in text');
SELECT COUNT(*) FROM customers WHERE note LIKE '%;%';
SHOW TABLES;
CALL add_orders(60);
INSERT INTO customers VALUES (101, 'Anna 101', 'regular');  -- inserted

INSERT INTO customers VALUES (102, 'Iza 102', 'path C:\\temp\\x');/* x */
INSERT INTO customers VALUES (103, 'Piotr 103', '/* kept */ in text');/* x */
INSERT INTO customers VALUES (104, 'Stefan 104', 'backtick ` inside');/* x */
INSERT INTO customers VALUES (105, 'Grażyna 105', 'tab\there'); # done
INSERT INTO customers VALUES (106, 'Iza 106', 'regular');
INSERT INTO customers VALUES (107, 'Henryk 107', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (108, 'Bartek 108', 'tab\there') ;
INSERT INTO customers VALUES (109, 'Grażyna 109', '/* kept */ in text'); # done
INSERT INTO customers VALUES (110, 'Tomek 110', 'likes "quotes"');
INSERT INTO customers VALUES (111, 'Magda 111', 'backtick ` inside'); # done
INSERT INTO customers VALUES (112, 'Dawid 112', 'tab\there');  -- inserted

INSERT INTO customers VALUES (113, 'Tomek 113', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (114, 'Stefan 114', 'tab\there');/* x */
INSERT INTO customers VALUES (115, 'Norbert 115', 'path C:\\temp\\x') ;
INSERT INTO customers VALUES (116, 'Bartek 116', 'backtick ` inside'); # done
INSERT INTO customers VALUES (117, 'Stefan 117', 'pays late; call first');/* x */
INSERT INTO customers VALUES (118, 'Tomek 118', 'regular'); # done
INSERT INTO customers VALUES (119, 'Tomek 119', '-- not a comment either');  -- inserted

INSERT INTO customers VALUES (120, 'Ewa 120', '-- not a comment either');/* x */
INSERT INTO customers VALUES (121, 'Iza 121', 'tab\there') ;
INSERT INTO customers VALUES (122, 'Piotr 122', 'path C:\\temp\\x') ;
INSERT INTO customers VALUES (123, 'Bartek 123', 'O''Brien\'s cousin');  -- inserted

INSERT INTO customers VALUES (124, 'Anna 124', 'pays late; call first');
INSERT INTO customers VALUES (125, 'Tomek 125', 'O''Brien\'s cousin');
INSERT INTO customers VALUES (126, 'Tomek 126', 'O''Brien\'s cousin');  -- inserted

INSERT INTO customers VALUES (127, 'Dawid 127', '-- not a comment either');  -- inserted

INSERT INTO customers VALUES (128, 'Róża 128', 'likes "quotes"');/* x */
INSERT INTO customers VALUES (129, 'Róża 129', 'backtick ` inside');
INSERT INTO customers VALUES (130, 'Filip 130', 'emoji 🙂 and 東京');
INSERT INTO customers VALUES (131, 'Iza 131', 'tab\there');
INSERT INTO customers VALUES (132, 'Kasia 132', 'O''Brien\'s cousin') ;
INSERT INTO customers VALUES (133, 'Żaneta 133', 'regular'); # done
INSERT INTO customers VALUES (134, 'Żaneta 134', 'tab\there');/* x */
INSERT INTO customers VALUES (135, 'Żaneta 135', 'regular') ;
INSERT INTO customers VALUES (136, 'Ewa 136', '/* kept */ in text') ;
INSERT INTO customers VALUES (137, 'Anna 137', 'semicolons;;;');/* x */
INSERT INTO customers VALUES (138, 'Stefan 138', 'tab\there');  -- inserted

INSERT INTO customers VALUES (139, 'Anna 139', '-- not a comment either'); # done
INSERT INTO customers VALUES (140, 'Bartek 140', 'regular');/* x */
INSERT INTO customers VALUES (141, 'Iza 141', 'backtick ` inside');/* x */
INSERT INTO customers VALUES (142, 'Łukasz 142', 'path C:\\temp\\x');/* x */
INSERT INTO customers VALUES (143, 'Magda 143', '-- not a comment either'); # done
INSERT INTO customers VALUES (144, 'Filip 144', 'likes "quotes"') ;
INSERT INTO customers VALUES (145, 'Filip 145', 'path C:\\temp\\x');
INSERT INTO customers VALUES (146, 'Piotr 146', 'backtick ` inside') ;
INSERT INTO customers VALUES (147, 'Żaneta 147', 'O''Brien\'s cousin');
INSERT INTO customers VALUES (148, 'Bartek 148', 'backtick ` inside') ;
INSERT INTO customers VALUES (149, 'Ola 149', 'semicolons;;;') ;
INSERT INTO customers VALUES (150, 'Iza 150', 'pays late; call first');
INSERT INTO customers VALUES (151, 'Anna 151', 'emoji 🙂 and 東京');
INSERT INTO customers VALUES (152, 'Jan 152', 'semicolons;;;');  -- inserted

INSERT INTO customers VALUES (153, 'Żaneta 153', 'tab\there') ;
INSERT INTO customers VALUES (154, 'Bartek 154', 'O''Brien\'s cousin'); # done
INSERT INTO customers VALUES (155, 'Iza 155', 'likes "quotes"');
INSERT INTO customers VALUES (156, 'Magda 156', '-- not a comment either'); # done
INSERT INTO customers VALUES (157, 'Ewa 157', 'semicolons;;;');/* x */
INSERT INTO customers VALUES (158, 'Żaneta 158', '-- not a comment either') ;
INSERT INTO customers VALUES (159, 'Róża 159', 'O''Brien\'s cousin');/* x */
INSERT INTO customers VALUES (160, 'Łukasz 160', 'regular');
INSERT INTO customers VALUES (161, 'Ola 161', '-- not a comment either'); # done
INSERT INTO customers VALUES (162, 'Grażyna 162', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (163, 'Jan 163', 'pays late; call first');  -- inserted

INSERT INTO customers VALUES (164, 'Łukasz 164', '-- not a comment either');  -- inserted

INSERT INTO customers VALUES (165, 'Anna 165', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (166, 'Filip 166', 'pays late; call first');
INSERT INTO customers VALUES (167, 'Żaneta 167', 'likes "quotes"');
INSERT INTO customers VALUES (168, 'Jan 168', 'O''Brien\'s cousin');/* x */
INSERT INTO customers VALUES (169, 'Bartek 169', 'backtick ` inside');  -- inserted

INSERT INTO customers VALUES (170, 'Henryk 170', '-- not a comment either');/* x */
INSERT INTO customers VALUES (171, 'Róża 171', 'backtick ` inside');  -- inserted

INSERT INTO customers VALUES (172, 'Ola 172', 'emoji 🙂 and 東京'); # done
INSERT INTO customers VALUES (173, 'Grażyna 173', 'regular');/* x */
INSERT INTO customers VALUES (174, 'Piotr 174', 'regular');  -- inserted

INSERT INTO customers VALUES (175, 'Norbert 175', '-- not a comment either') ;
INSERT INTO customers VALUES (176, 'Stefan 176', 'emoji 🙂 and 東京'); # done
INSERT INTO customers VALUES (177, 'Jan 177', 'pays late; call first') ;
INSERT INTO customers VALUES (178, 'Jan 178', '/* kept */ in text'); # done
INSERT INTO customers VALUES (179, 'Ola 179', 'likes "quotes"');
INSERT INTO customers VALUES (180, 'Bartek 180', 'emoji 🙂 and 東京');  -- inserted

INSERT INTO customers VALUES (181, 'Łukasz 181', '/* kept */ in text');
INSERT INTO customers VALUES (182, 'Łukasz 182', 'regular');
INSERT INTO customers VALUES (183, 'Ewa 183', 'regular'); # done
INSERT INTO customers VALUES (184, 'Jan 184', 'regular') ;
INSERT INTO customers VALUES (185, 'Łukasz 185', 'emoji 🙂 and 東京') ;
INSERT INTO customers VALUES (186, 'Celina 186', 'semicolons;;;'); # done
INSERT INTO customers VALUES (187, 'Piotr 187', 'emoji 🙂 and 東京');
INSERT INTO customers VALUES (188, 'Henryk 188', 'pays late; call first');
INSERT INTO customers VALUES (189, 'Piotr 189', 'tab\there');  -- inserted

INSERT INTO customers VALUES (190, 'Bartek 190', 'O''Brien\'s cousin'); # done
INSERT INTO customers VALUES (191, 'Łukasz 191', 'backtick ` inside') ;
INSERT INTO customers VALUES (192, 'Henryk 192', 'path C:\\temp\\x') ;
INSERT INTO customers VALUES (193, 'Magda 193', 'tab\there');
INSERT INTO customers VALUES (194, 'Magda 194', 'O''Brien\'s cousin') ;
INSERT INTO customers VALUES (195, 'Magda 195', 'emoji 🙂 and 東京');
INSERT INTO customers VALUES (196, 'Iza 196', '/* kept */ in text'); # done
INSERT INTO customers VALUES (197, 'Henryk 197', 'O''Brien\'s cousin'); # done
INSERT INTO customers VALUES (198, 'Magda 198', '# not a comment');
INSERT INTO customers VALUES (199, 'Łukasz 199', 'semicolons;;;'); # done
INSERT INTO customers VALUES (200, 'Anna 200', '/* kept */ in text');  -- inserted


UPDATE customers SET note = shout(name) WHERE id % 7 = 0;

delimiter $$
CREATE PROCEDURE archive_small_orders(IN below DECIMAL(10,2))
BEGIN
  DELETE FROM orders WHERE amount < below;
  SELECT ROW_COUNT() AS deleted;
END $$
delimiter ;

INSERT INTO orders (customer_id, amount, created) VALUES (1, 1.25, '2026-06-02');
INSERT INTO orders (customer_id, amount, created) VALUES (2, 2.25, '2026-06-03');
INSERT INTO orders (customer_id, amount, created) VALUES (3, 3.25, '2026-06-04');
INSERT INTO orders (customer_id, amount, created) VALUES (4, 4.25, '2026-06-05');
INSERT INTO orders (customer_id, amount, created) VALUES (5, 5.25, '2026-06-06');
INSERT INTO orders (customer_id, amount, created) VALUES (6, 6.25, '2026-06-07');
INSERT INTO orders (customer_id, amount, created) VALUES (7, 7.25, '2026-06-08');
INSERT INTO orders (customer_id, amount, created) VALUES (8, 8.25, '2026-06-09');
INSERT INTO orders (customer_id, amount, created) VALUES (9, 9.25, '2026-06-10');
INSERT INTO orders (customer_id, amount, created) VALUES (10, 10.25, '2026-06-11');
INSERT INTO orders (customer_id, amount, created) VALUES (11, 11.25, '2026-06-12');
INSERT INTO orders (customer_id, amount, created) VALUES (12, 12.25, '2026-06-13');
INSERT INTO orders (customer_id, amount, created) VALUES (13, 13.25, '2026-06-14');
INSERT INTO orders (customer_id, amount, created) VALUES (14, 14.25, '2026-06-15');
INSERT INTO orders (customer_id, amount, created) VALUES (15, 15.25, '2026-06-16');
INSERT INTO orders (customer_id, amount, created) VALUES (16, 16.25, '2026-06-17');
INSERT INTO orders (customer_id, amount, created) VALUES (17, 17.25, '2026-06-18');
INSERT INTO orders (customer_id, amount, created) VALUES (18, 18.25, '2026-06-19');
INSERT INTO orders (customer_id, amount, created) VALUES (19, 19.25, '2026-06-20');
INSERT INTO orders (customer_id, amount, created) VALUES (20, 20.25, '2026-06-21');
INSERT INTO orders (customer_id, amount, created) VALUES (21, 21.25, '2026-06-22');
INSERT INTO orders (customer_id, amount, created) VALUES (22, 22.25, '2026-06-23');
INSERT INTO orders (customer_id, amount, created) VALUES (23, 23.25, '2026-06-24');
INSERT INTO orders (customer_id, amount, created) VALUES (24, 24.25, '2026-06-25');
INSERT INTO orders (customer_id, amount, created) VALUES (25, 25.25, '2026-06-26');
INSERT INTO orders (customer_id, amount, created) VALUES (26, 26.25, '2026-06-27');
INSERT INTO orders (customer_id, amount, created) VALUES (27, 27.25, '2026-06-28');
INSERT INTO orders (customer_id, amount, created) VALUES (28, 28.25, '2026-06-01');
INSERT INTO orders (customer_id, amount, created) VALUES (29, 29.25, '2026-06-02');
INSERT INTO orders (customer_id, amount, created) VALUES (30, 30.25, '2026-06-03');
INSERT INTO orders (customer_id, amount, created) VALUES (31, 31.25, '2026-06-04');
INSERT INTO orders (customer_id, amount, created) VALUES (32, 32.25, '2026-06-05');
INSERT INTO orders (customer_id, amount, created) VALUES (33, 33.25, '2026-06-06');
INSERT INTO orders (customer_id, amount, created) VALUES (34, 34.25, '2026-06-07');
INSERT INTO orders (customer_id, amount, created) VALUES (35, 35.25, '2026-06-08');
INSERT INTO orders (customer_id, amount, created) VALUES (36, 36.25, '2026-06-09');
INSERT INTO orders (customer_id, amount, created) VALUES (37, 37.25, '2026-06-10');
INSERT INTO orders (customer_id, amount, created) VALUES (38, 38.25, '2026-06-11');
INSERT INTO orders (customer_id, amount, created) VALUES (39, 39.25, '2026-06-12');
INSERT INTO orders (customer_id, amount, created) VALUES (40, 40.25, '2026-06-13');
INSERT INTO orders (customer_id, amount, created) VALUES (41, 41.25, '2026-06-14');
INSERT INTO orders (customer_id, amount, created) VALUES (42, 42.25, '2026-06-15');
INSERT INTO orders (customer_id, amount, created) VALUES (43, 43.25, '2026-06-16');
INSERT INTO orders (customer_id, amount, created) VALUES (44, 44.25, '2026-06-17');
INSERT INTO orders (customer_id, amount, created) VALUES (45, 45.25, '2026-06-18');
INSERT INTO orders (customer_id, amount, created) VALUES (46, 46.25, '2026-06-19');
INSERT INTO orders (customer_id, amount, created) VALUES (47, 47.25, '2026-06-20');
INSERT INTO orders (customer_id, amount, created) VALUES (48, 48.25, '2026-06-21');
INSERT INTO orders (customer_id, amount, created) VALUES (49, 49.25, '2026-06-22');
INSERT INTO orders (customer_id, amount, created) VALUES (50, 50.25, '2026-06-23');
INSERT INTO orders (customer_id, amount, created) VALUES (51, 51.25, '2026-06-24');
INSERT INTO orders (customer_id, amount, created) VALUES (52, 52.25, '2026-06-25');
INSERT INTO orders (customer_id, amount, created) VALUES (53, 53.25, '2026-06-26');
INSERT INTO orders (customer_id, amount, created) VALUES (54, 54.25, '2026-06-27');
INSERT INTO orders (customer_id, amount, created) VALUES (55, 55.25, '2026-06-28');
INSERT INTO orders (customer_id, amount, created) VALUES (56, 56.25, '2026-06-01');
INSERT INTO orders (customer_id, amount, created) VALUES (57, 57.25, '2026-06-02');
INSERT INTO orders (customer_id, amount, created) VALUES (58, 58.25, '2026-06-03');
INSERT INTO orders (customer_id, amount, created) VALUES (59, 59.25, '2026-06-04');
INSERT INTO orders (customer_id, amount, created) VALUES (60, 60.25, '2026-06-05');
INSERT INTO orders (customer_id, amount, created) VALUES (61, 61.25, '2026-06-06');
INSERT INTO orders (customer_id, amount, created) VALUES (62, 62.25, '2026-06-07');
INSERT INTO orders (customer_id, amount, created) VALUES (63, 63.25, '2026-06-08');
INSERT INTO orders (customer_id, amount, created) VALUES (64, 64.25, '2026-06-09');
INSERT INTO orders (customer_id, amount, created) VALUES (65, 65.25, '2026-06-10');
INSERT INTO orders (customer_id, amount, created) VALUES (66, 66.25, '2026-06-11');
INSERT INTO orders (customer_id, amount, created) VALUES (67, 67.25, '2026-06-12');
INSERT INTO orders (customer_id, amount, created) VALUES (68, 68.25, '2026-06-13');
INSERT INTO orders (customer_id, amount, created) VALUES (69, 69.25, '2026-06-14');
INSERT INTO orders (customer_id, amount, created) VALUES (70, 70.25, '2026-06-15');
INSERT INTO orders (customer_id, amount, created) VALUES (71, 71.25, '2026-06-16');
INSERT INTO orders (customer_id, amount, created) VALUES (72, 72.25, '2026-06-17');
INSERT INTO orders (customer_id, amount, created) VALUES (73, 73.25, '2026-06-18');
INSERT INTO orders (customer_id, amount, created) VALUES (74, 74.25, '2026-06-19');
INSERT INTO orders (customer_id, amount, created) VALUES (75, 75.25, '2026-06-20');
INSERT INTO orders (customer_id, amount, created) VALUES (76, 76.25, '2026-06-21');
INSERT INTO orders (customer_id, amount, created) VALUES (77, 77.25, '2026-06-22');
INSERT INTO orders (customer_id, amount, created) VALUES (78, 78.25, '2026-06-23');
INSERT INTO orders (customer_id, amount, created) VALUES (79, 79.25, '2026-06-24');
INSERT INTO orders (customer_id, amount, created) VALUES (80, 80.25, '2026-06-25');
CALL archive_small_orders(10);
CALL add_orders(5);
SELECT c.name, COUNT(o.id) FROM customers c LEFT JOIN orders o ON o.customer_id = c.id GROUP BY c.id;
INSERT INTO audit (what) VALUES ('the end; no terminator follows')
