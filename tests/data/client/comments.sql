--- three dashes start a comment at the start of a statement
--no blank either
SELECT 1 --1
;
SELECT 2 -- a comment
, 3;
SELECT/* gone */4, /*! 5, */ /*M!100000 6, */ 7; # to the line end
/* a comment
   over lines */ SELECT 8;
SELECT '-- not a comment', "# nor this", '/* nor this */';
  -- indented
SELECT 9;
